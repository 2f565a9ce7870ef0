/*
 * Checks which projects the list's filters let through, first on the plain matching functions and
 * then through the panel's widgets. A fixture builds four projects under a fake clock, chosen so
 * that each criterion separates at least one of them from the rest. The matching test runs a table
 * of searches and option flags against those projects and compares sets of names, then checks the
 * date limits by themselves. The panel fixture adds the find box, list and filter panel on top of
 * the same data. Its update request only counts, so the list changes only when a test causes a
 * fill.
 */
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/ProjectListFilters.h"
#include "app/pages/project/ProjectListRows.h"
#include "controls/CheckedComboBox.h"
#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <set>

namespace {

// Each test gets a new root with these four projects, so a test may change or delete its data
// freely. The expectations depend on the fixture's exact dates, categories and statuses, so a
// change here can shift many rows of the table.
class ProjectListFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A root left over from an earlier test goes first, and the fake clock is in place before
        // the new root is made, so nothing here is built on the real time.
        DestroyHourvane();
        SetClock(&Clock);
        Root = GetHourvane();
        Root->Clients().Add()->SetNumber(QStringLiteral("C1"));
        // The index relies on the order of adding: C1 is entry 0 and C2 entry 1. The panel test
        // later deletes entry 0 and counts on it being Acme.
        Root->Clients()[0]->SetName(QStringLiteral("Acme"));
        Root->Clients().Add()->SetNumber(QStringLiteral("C2"));
        Root->Clients()[1]->SetName(QStringLiteral("Bolt"));

        // Alpha: attributes, category, client, notes, one recent open invoiced activity.
        THourvaneProject* alpha = Add("Alpha", "Done;Urgent", "Dev", "C1");
        alpha->SetDescriptionField(QStringLiteral("Big job"));
        // Ten days before noon on 31 March is 21 March, which lies after the one-month limit of 3
        // March. Alpha is therefore recent under both the one-month and the three-month option.
        THourvaneActivity* a = Act(alpha, Clock.Now() - 10);
        a->SetStatusFields(QStringLiteral("Waiting"), ptsOpen);
        a->SetTaskName(QStringLiteral("Design"));
        a->SetDescription(QStringLiteral("sketch"));
        a->SetInvoiceNumber(QStringLiteral("2025-1"));
        // Beta: nothing at all.
        Add("Beta", "", "", "");
        // Gamma: 60 activities two months old; only the oldest has the status "Ancient", the
        // newest is closed with the task "Filing".
        THourvaneProject* gamma = Add("Gamma", "later", "ops", "C2");
        // The starts run from noon on 30 January in steps of 0.01 day, or 14.4 minutes. All of
        // them lie before the one-month limit of 3 March but after the three-month limit of 30
        // December, so Gamma separates the two options.
        for (int i = 0; i < 60; ++i)
            Act(gamma, Clock.Now() - 60 + i * 0.01)
                ->SetStatusFields(QString::fromLatin1(i == 0 ? "Ancient" : "Open"), ptsOpen);
        // Index 59 is the last of the 60 added. Closing just this one leaves 59 open, so Gamma
        // still counts as having open hours while its task "Filing" is not found by the task
        // keyword.
        THourvaneActivity* last = gamma->Activities()[59];
        last->SetStatusFields(QStringLiteral("Closed"), ptsClosed);
        last->SetTaskName(QStringLiteral("Filing"));
        // "Alpha Two": a name that contains another's.
        THourvaneProject* two = Add("alpha two", "", "dev", "");
        // At 200 days back this lies beyond both limits, yet the table expects this project among
        // the recent ones. It is the active project that is being tested there, not the date.
        Act(two, Clock.Now() - 200)->SetStatusFields(QStringLiteral("Open"), ptsOpen);
        two->SetActive(true);
    }
    void TearDown() override
    {
        // The root goes before the clock is unset, because the clock is a member of this fixture
        // and the global pointer to it must not outlive the test.
        DestroyHourvane();
        SetClock(nullptr);
    }

    // Empty strings are passed on as they are. They give the projects that the "none" entries,
    // written as "" in the filter lists, have to find.
    THourvaneProject* Add(const char* name, const char* attributes, const char* category,
                          const char* client)
    {
        THourvaneProject* project = Root->Projects().Add();
        project->SetName(QString::fromUtf8(name));
        project->SetAttributesField(QString::fromUtf8(attributes));
        project->SetCategory(QString::fromUtf8(category));
        project->SetClientNumber(QString::fromUtf8(client));
        return project;
    }
    // The duration of 0.05 day is 72 minutes. It is never zero, so an open activity made here
    // gives its project open hours.
    static THourvaneActivity* Act(THourvaneProject* project, double start)
    {
        THourvaneActivity* a = project->Activities().Add(true);
        a->SetStartTime(start);
        a->SetDuration(0.05);
        return a;
    }
    // Asks the matching function directly, without rows, headers or widgets. The result is a set,
    // so the order of the projects doesn't matter, but two projects of one name would count as
    // one.
    std::set<QString> Matching(const THourvaneListBoxFilter& filter, const QString& search)
    {
        std::set<QString> names;
        for (THourvaneProject* p : Root->Projects())
            if (TProjectListRows::MatchFilter(*p, filter, search))
                names.insert(p->Name());
        return names;
    }

    // Noon on 31 March 2025. The half day shows whether a limit is cut to midnight, and the day
    // has no counterpart in February, which is where counting a month back gets difficult.
    TFakeClock Clock{EncodeDate(2025, 3, 31) + 0.5};
    THourvane* Root = nullptr;
};

using TNames = std::set<QString>;
// A row that expects this set says that its input excludes nobody, as with an empty search or a
// negated keyword without a value.
const TNames All{"Alpha", "Beta", "Gamma", "alpha two"};

// Keywords, "!", quotes, the lists and the options, each against the four projects.
TEST_F(ProjectListFilterTest, Match)
{
    const struct
    {
        // Search is the find box's keyword text, while Text is the filter's own search string.
        // Both reach the matcher by separate ways, and a quote or a keyword is tried in Search
        // only.
        const char* Search;
        const char* Text;
        // The entries are compared whole: "urg" as an attribute finds nothing, although "tag:urg"
        // finds Alpha. Categories and attributes ignore case, but client numbers don't, so "c1"
        // finds nothing.
        QStringList Categories, Clients, Attributes;
        THourvaneListBoxFilterOptions Options;
        TNames Expected;
    } cases[] = {
        {"", "", {}, {}, {}, 0, All},
        {"ALPHA", "", {}, {}, {}, 0, {"Alpha", "alpha two"}},
        {"\"alpha", "", {}, {}, {}, 0, {"Alpha", "alpha two"}},
        {"\"two", "", {}, {}, {}, 0, {}},
        {"two", "", {}, {}, {}, 0, {"alpha two"}},
        {"", "ph", {}, {}, {}, 0, {"Alpha", "alpha two"}},
        {"tag:urg", "", {}, {}, {}, 0, {"Alpha"}},
        {"Attr:!done", "", {}, {}, {}, 0, {"Beta", "Gamma", "alpha two"}},
        {"attribute:later", "", {}, {}, {}, 0, {"Gamma"}},
        {"tag:", "", {}, {}, {}, 0, {}},
        {"tag:!", "", {}, {}, {}, 0, All},
        {"info:big", "", {}, {}, {}, 0, {"Alpha"}},
        {"description:!big", "", {}, {}, {}, 0, {"Beta", "Gamma", "alpha two"}},
        {"clientnr:c2", "", {}, {}, {}, 0, {"Gamma"}},
        {"client:acm", "", {}, {}, {}, 0, {"Alpha"}},
        {"category:DEV", "", {}, {}, {}, 0, {"Alpha", "alpha two"}},
        {"status:wait", "", {}, {}, {}, 0, {"Alpha"}},
        {"status:ancient", "", {}, {}, {}, 0, {}},       // beyond the last 50
        {"status:closed", "", {}, {}, {}, 0, {"Gamma"}}, // closed ones count here
        {"openstatus:closed", "", {}, {}, {}, 0, {}},
        {"task:filing", "", {}, {}, {}, 0, {}},
        {"task:des", "", {}, {}, {}, 0, {"Alpha"}},
        {"activity:sket", "", {}, {}, {}, 0, {"Alpha"}},
        {"empty:", "", {}, {}, {}, 0, {"Beta"}},
        {"empty:!x", "", {}, {}, {}, 0, {"Alpha", "Gamma", "alpha two"}},
        {"act:", "", {}, {}, {}, 0, {"alpha two"}},
        {"active:!", "", {}, {}, {}, 0, {"Alpha", "Beta", "Gamma"}},
        {"owner:", "", {}, {}, {}, 0, All},
        {"unknown:x", "", {}, {}, {}, 0, {}},
        {"", "", {"", "OPS"}, {}, {}, 0, {"Beta", "Gamma"}},
        {"", "", {}, {"C1", ""}, {}, 0, {"Alpha", "Beta", "alpha two"}},
        {"", "", {}, {"c1"}, {}, 0, {}},
        {"", "", {}, {}, {"urgent"}, 0, {"Alpha"}},
        {"", "", {}, {}, {"", "LATER"}, 0, {"Beta", "Gamma", "alpha two"}},
        {"", "", {}, {}, {"urg"}, 0, {}},
        {"", "", {}, {}, {}, lfoWithOpenHours, {"Alpha", "Gamma", "alpha two"}},
        {"", "", {}, {}, {}, lfoWithOpenHours | lfoWithoutOpenHours, {}},
        {"", "", {}, {}, {}, lfoWithInvoices, {"Alpha"}},
        {"", "", {}, {}, {}, lfoWithoutInvoices | lfoWithoutOpenHours, {"Beta"}},
        {"", "", {}, {}, {}, lfoWithRecentActivity1m, {"Alpha", "alpha two"}},
        {"", "", {}, {}, {}, lfoWithRecentActivity3m, {"Alpha", "Gamma", "alpha two"}},
        {"", "", {}, {}, {}, lfoWithoutRecentActivity3m, {"Beta"}},
        {"tag:!done", "", {"ops", "dev"}, {}, {}, lfoWithoutRecentActivity1m, {"Gamma"}},
    };
    // All parts of a row must pass together. In the last one the categories "ops" and "dev" leave
    // Alpha, Gamma and "alpha two"; "tag:!done" drops Alpha, and the option for no activity within
    // a month drops "alpha two", so Gamma remains.
    for (const auto& c : cases) {
        // A new filter for each row keeps the lists and options of one case from leaking into the
        // next.
        THourvaneListBoxFilter filter;
        filter.SearchString = QString::fromUtf8(c.Text);
        filter.Categories = c.Categories;
        filter.Clients = c.Clients;
        filter.Attributes = c.Attributes;
        filter.Options = c.Options;
        EXPECT_EQ(Matching(filter, QString::fromUtf8(c.Search)), c.Expected)
            << c.Search << " / " << c.Text << " / " << int(c.Options);
    }

    // The one-month limit is midnight less the days of the previous calendar month.
    const struct
    {
        // On 31 March 2025 the previous month has 28 days, which gives 3 March; in the leap year
        // 2024 it has 29, which gives 2 March. The January row crosses the year, taking December's
        // 31 days.
        double Now, OneMonth;
    } limits[] = {
        {EncodeDate(2025, 3, 31) + 0.5, EncodeDate(2025, 3, 3)},
        {EncodeDate(2024, 3, 31) + 0.5, EncodeDate(2024, 3, 2)},
        {EncodeDate(2025, 1, 15) + 0.25, EncodeDate(2024, 12, 15)},
        {EncodeDate(2025, 5, 1), EncodeDate(2025, 4, 1)},
    };
    for (const auto& l : limits) {
        const TFilterOptionLimits at = TFilterOptionLimits::At(l.Now);
        EXPECT_EQ(at.OneMonth, l.OneMonth) << l.Now;
        // Unlike the one-month limit, this one is a plain 91 days and keeps the time of day: noon
        // on 31 March gives noon on 30 December.
        EXPECT_EQ(at.ThreeMonths, l.Now - 91) << l.Now;
    }
    // In January: an open activity of 16 December is recent, one of 14 December is not.
    THourvaneProject* beta = Root->Projects()[1];
    // Beta had no activity until now, so this one alone decides its answers. The January limits
    // are passed in by hand, and the fixture's clock stays in March.
    THourvaneActivity* december = Act(beta, EncodeDate(2024, 12, 16));
    const TFilterOptionLimits january = TFilterOptionLimits::At(EncodeDate(2025, 1, 15) + 0.25);
    EXPECT_TRUE(TProjectListRows::MatchOptions(*beta, lfoWithRecentActivity1m, january));
    december->SetStartTime(EncodeDate(2024, 12, 14));
    EXPECT_FALSE(TProjectListRows::MatchOptions(*beta, lfoWithRecentActivity1m, january));
    // 14 December misses the one-month limit of 15 December but lies well after the three-month
    // limit of 16 October.
    EXPECT_TRUE(TProjectListRows::MatchOptions(*beta, lfoWithRecentActivity3m, january));
}

// Puts the real widgets over the base fixture's data. Window is the parent that owns the list and
// the filters, so both raw pointers are valid only until Window is reset.
class ProjectListFilterPanel : public ProjectListFilterTest
{
protected:
    void SetUp() override
    {
        // The base must run first, as the widgets below take a reference to the root it creates.
        ProjectListFilterTest::SetUp();
        Window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(Window.get());
        List = new THourvaneListBox(*Root, Window.get());
        Filters = new TProjectListFilters(*Root, *List, Window.get(), Window.get());
        // Counting in place of filling lets a test tell a request for a deferred refill from a
        // fill done at once.
        Filters->OnRequestUpdate = [this] { ++Requests; };
        layout->addWidget(Filters->FindPanel());
        layout->addWidget(List, 1);
        layout->addWidget(Filters->FilterPanel());
        Window->resize(260, 560);
        Filters->FillProjects(nullptr);
    }
    void TearDown() override
    {
        // The widgets refer to the root, so they are destroyed before the base class destroys it.
        Window.reset();
        ProjectListFilterTest::TearDown();
    }
    QStringList Listed() const
    {
        QStringList names;
        // Header rows have no project and are skipped. The sort is by character code, so capitals
        // come first and "alpha two" stands last in the expected lists.
        for (int row = 0; row < List->Count(); ++row)
            if (THourvaneProject* p = List->RowProject(row))
                names << p->Name();
        names.sort();
        return names;
    }
    // Looks for the exact spelling and returns -1 when there is no such entry. Positions move when
    // a list is refilled, so the test asks again after each refill.
    static int IndexOf(const TCheckedComboBox& box, const QString& text)
    {
        for (int i = 0; i < box.Count(); ++i)
            if (box.ItemText(i) == text)
                return i;
        return -1;
    }

    std::unique_ptr<QWidget> Window;
    THourvaneListBox* List = nullptr;
    TProjectListFilters* Filters = nullptr;
    int Requests = 0;
};

// The find box's keys, F3, the reset, checks kept over a refill of the lists and a client
// deleted while checked.
TEST_F(ProjectListFilterPanel, Panel)
{
    Window->show();
    // Keyboard focus needs an active window, and the focus checks below would fail without it.
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    QLineEdit* find = Filters->FindEdit();

    // Typing asks for the deferred refill; Enter fills at once; Down moves the selection.
    QTest::keyClicks(find, QStringLiteral("alpha"));
    // One request for each of the five letters. The list still shows all four projects, since the
    // handler here only counts.
    EXPECT_EQ(Requests, 5);
    EXPECT_EQ(Listed().size(), 4);
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(Listed(), (QStringList{"Alpha", "alpha two"}));
    THourvaneProject* before = List->Selected();
    QTest::keyClick(find, Qt::Key_Down);
    EXPECT_NE(List->Selected(), before);
    EXPECT_EQ(find->text(), QStringLiteral("alpha"));

    // F3 anywhere in the window selects the find box's text.
    List->setFocus();
    // The key goes to the list, not to the find box, to show that the shortcut works from
    // elsewhere in the window.
    QTest::keyClick(List, Qt::Key_F3);
    EXPECT_TRUE(find->hasFocus());
    EXPECT_EQ(find->selectedText(), QStringLiteral("alpha"));

    // Escape empties it and the list's keyword search.
    QTest::keyClick(find, Qt::Key_Escape);
    EXPECT_TRUE(find->text().isEmpty());
    EXPECT_TRUE(List->SearchStringEx().isEmpty());
    EXPECT_TRUE(List->hasFocus());

    // A category check narrows the list and colours the header; the reset clears it, not the
    // find box.
    find->setText(QStringLiteral("a"));
    TCheckedComboBox* categories = Filters->CategoryList();
    EXPECT_EQ(categories->ItemText(0), QStringLiteral("(No category)"));
    EXPECT_EQ(Filters->AttributeList()->ItemText(0), QStringLiteral("(No attributes)"));
    categories->SetChecked(IndexOf(*categories, QStringLiteral("Dev")), true);
    // The check by itself is not relied on to refill the list, so the test fills it. "Dev" also
    // finds "alpha two", whose category is written "dev".
    Filters->FillProjects(nullptr);
    EXPECT_EQ(Listed(), (QStringList{"Alpha", "alpha two"}));
    EXPECT_EQ(Filters->FilterCaption()->text(), QStringLiteral(" Filters (Click to reset)"));
    QTest::mouseClick(Filters->FilterCaption(), Qt::LeftButton);
    EXPECT_FALSE(categories->AnyChecked());
    EXPECT_EQ(find->text(), QStringLiteral("a"));
    Filters->FillProjects(nullptr);
    EXPECT_EQ(Filters->FilterCaption()->text(), QStringLiteral(" Filters"));
    EXPECT_EQ(Listed(), (QStringList{"Alpha", "Beta", "Gamma", "alpha two"}));
    find->clear();

    // Checks survive a refill while their entry exists.
    categories->SetChecked(IndexOf(*categories, QStringLiteral("ops")), true);
    // Entry 0 is the one for projects without a category, and it must keep its check like a named
    // one.
    categories->SetChecked(0, true);
    // Alpha's new category adds an entry to the list. That entry must start unchecked, while the
    // two checks stay with their entries wherever these have moved.
    Root->Projects()[0]->SetCategory(QStringLiteral("Research"));
    Filters->UpdateFilterLists();
    EXPECT_TRUE(categories->Checked(IndexOf(*categories, QStringLiteral("ops"))));
    EXPECT_TRUE(categories->Checked(0));
    EXPECT_FALSE(categories->Checked(IndexOf(*categories, QStringLiteral("Research"))));
    // Without this the category checks would still hide Alpha, now in "Research", and the client
    // part would find nothing.
    Filters->Reset();

    // A client checked, then deleted (its projects lose it): its entry carries only a number.
    TCheckedComboBox* clients = Filters->ClientList();
    const int acme = IndexOf(*clients, Root->Clients()[0]->DisplayText());
    // Stops the test when the entry is missing, as -1 would be no valid row to check.
    ASSERT_GT(acme, 0);
    clients->SetChecked(acme, true);
    Filters->FillProjects(nullptr);
    EXPECT_EQ(Listed(), (QStringList{"Alpha"}));
    ASSERT_TRUE(Root->Clients().DeleteClient(Root->Clients()[0]));
    // The old entry is still checked and still filters by C1, which no project has any more, so
    // the list is empty rather than complete.
    Filters->FillProjects(nullptr);
    EXPECT_EQ(Listed(), QStringList());
    Filters->UpdateFilterLists();
    // The remaining two are Bolt and the entry for no client. The deleted client's check goes with
    // its entry.
    EXPECT_EQ(clients->Count(), 2);
    EXPECT_FALSE(clients->AnyChecked());

    // The toggle opens and closes the panel.
    EXPECT_FALSE(Filters->Expanded());
    Filters->ToggleFilters();
    EXPECT_TRUE(Filters->Expanded());
    Filters->ToggleFilters();
    EXPECT_FALSE(Filters->Expanded());
}

// The open panel with checks, as the user sees it.
TEST_F(ProjectListFilterPanel, Screenshot)
{
    // Without the variable the test is skipped, so an ordinary run writes no pictures.
    const QString folder = qEnvironmentVariable("HV_SHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "HV_SHOT_DIR names the folder for pictures";
    QDir().mkpath(folder);
    Filters->ToggleFilters();
    Filters->FilterTextEdit()->setText(QStringLiteral("a"));
    Filters->CategoryList()->SetChecked(1, true);
    Filters->CategoryList()->SetChecked(2, true);
    Filters->OptionList()->SetChecked(0, true);
    Filters->OptionList()->SetChecked(3, true);
    Filters->FindEdit()->setText(QStringLiteral("tag:!done"));
    Filters->FillProjects(nullptr);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    // Lets pending layout and paint events run before the window is grabbed.
    QApplication::processEvents();
    // The file name carries a whole number, so a screen scaled by 1.5 is saved as "@2x".
    const int ratio = qRound(Window->devicePixelRatioF());
    EXPECT_TRUE(
        Window->grab().save(folder + QStringLiteral("/project-filters@%1x.png").arg(ratio)));
}

} // namespace
