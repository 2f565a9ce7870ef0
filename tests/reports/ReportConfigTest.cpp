#include "ReportTestSupport.h"
#include "TestSupport.h"
#include "core/model/HourvaneReportConfig.h"
#include "reports/ReportSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace hvtest;

namespace {

std::vector<TReportCheckEntry> Entries(const QStringList& texts)
{
    std::vector<TReportCheckEntry> entries;
    for (const QString& text : texts)
        entries.push_back({text, false, 0});
    return entries;
}

QStringList Checked(const std::vector<TReportCheckEntry>& entries)
{
    QStringList checked;
    for (const TReportCheckEntry& entry : entries)
        if (entry.Checked)
            checked << entry.Text;
    return checked;
}

void Check(std::vector<TReportCheckEntry>& entries, const QStringList& texts)
{
    for (TReportCheckEntry& entry : entries)
        entry.Checked = texts.contains(entry.Text);
}

} // namespace

// The page as it stands after Initialize: the root's projects, two statuses, three tasks, the
// users and the one client.
class ReportConfigTest : public TReportTest
{
protected:
    void SetUp() override
    {
        TReportTest::SetUp();
        Fresh = State();
    }

    TReportSettingsState State() const
    {
        TReportSettingsState state;
        state.Projects = ReportProjectEntries(*Root, false);
        state.Tasks = Entries({"Budget", "Design", "Setup", "Support"});
        state.Statuses = Entries({"Open", "Closed"});
        Check(state.Statuses, {"Open"});
        state.Users = QStringList({"anna", "bob"});
        state.Clients = {{Alpha->ClientNumber(), "Acme"}};
        state.HasShowUsers = true;
        return state;
    }

    TReportProjectRefill Refill() const
    {
        return [this](bool archived) { return ReportProjectEntries(*Root, archived); };
    }

    TReportSettingsState Fresh;
};

// Every key in its stored order and form, byte for byte; applied to a freshly initialised page
// (and through the data file's own list) it gives the same state again.
TEST_F(ReportConfigTest, RoundTrip)
{
    TReportSettingsState state = Fresh;
    state.Details = false;
    state.Timeline = true;
    Check(state.Projects, {"Alpha"});
    Check(state.Tasks, {"Budget", "Design", "Setup", "Support"});
    Check(state.Statuses, {"Closed"});
    state.PeriodType = 3;
    state.HasFromDate = true;
    state.FromDate = Day(2024, 3, 1);
    state.User = "bob";
    state.ClientNumber = Alpha->ClientNumber();
    state.OptionPrices = false;
    state.OptionDecimal = true;
    state.OptionShowUsers = true;
    state.ShowBudgets = true;

    TTreeFilerNode node;
    StoreReportSettings(state, node);
    QByteArray xml;
    ASSERT_TRUE(node.SaveToXMLBytes(xml));
    const QString golden = SourceDir() + "/tests/reports/fixtures/reportconfig/settings.xml";
    if (qEnvironmentVariableIsSet("HV_UPDATE_GOLDEN")) {
        QDir().mkpath(QFileInfo(golden).path());
        WriteFileBytes(golden, xml);
    }
    EXPECT_EQ(QString::fromUtf8(xml), QString::fromUtf8(ReadFileBytes(golden)));

    TReportSettingsState applied = Fresh;
    ApplyReportSettings(node, applied, Refill());
    EXPECT_EQ(applied, state);

    // Through the root's list and its stored form, found again by name in any case.
    StoreReportConfig(Root->ReportConfigs(), "Monthly", state);
    StoreReportConfig(Root->ReportConfigs(), "MONTHLY", state);
    TTreeFilerNode filer;
    Root->ReportConfigs().WriteToFiler(filer);
    THourvaneReportConfigList read;
    read.ReadFromFiler(filer);
    ASSERT_EQ(read.Count(), 1);
    TReportSettingsState loaded = Fresh;
    ASSERT_TRUE(LoadReportConfig(read, "monthly", loaded, Refill()));
    EXPECT_EQ(loaded, state);
    EXPECT_FALSE(LoadReportConfig(read, "Weekly", loaded, Refill()));
    EXPECT_EQ(loaded, state);

    // Nothing but the options the page has is read: no invoices, no "Show only invoiceable".
    TReportSettingsState noUsers = Fresh;
    noUsers.HasShowUsers = false;
    ApplyReportSettings(node, noUsers, Refill());
    EXPECT_FALSE(noUsers.OptionShowUsers);
}

// The form older versions stored: one Boolean per entry text under the list's key word, and
// "[Select all]" checked, which takes the projects added since.
TEST_F(ReportConfigTest, OlderForm)
{
    TTreeFilerNode node;
    node.WriteBool("ReportTypeOverviews", false);
    node.GetNodeByName("Projects")->WriteBool("Beta", true);
    node.GetNodeByName("Projects")->WriteBool("Alpha", false);
    node.GetNodeByName("Tasks")->WriteBool("design", true);
    node.GetNodeByName("Tasks")->WriteBool("Support", true);
    node.WriteInteger("PeriodType", 2);
    TReportSettingsState state = Fresh;
    Check(state.Projects, {"Alpha"});
    ApplyReportSettings(node, state, Refill());
    EXPECT_FALSE(state.Overviews);
    EXPECT_EQ(Checked(state.Projects), QStringList({"Beta"}));
    EXPECT_EQ(Checked(state.Tasks), QStringList({"Design", "Support"}));
    // Statuses were not stored: they stay as the page has them.
    EXPECT_EQ(Checked(state.Statuses), QStringList({"Open"}));
    EXPECT_EQ(state.PeriodType, 2);
    EXPECT_FALSE(state.HasFromDate);

    TTreeFilerNode all;
    all.WriteBool("AllProjects", true);
    AddProject("Gamma");
    TReportSettingsState later = State();
    ApplyReportSettings(all, later, Refill());
    EXPECT_EQ(Checked(later.Projects), QStringList({"Alpha", "Beta", "Gamma"}));
}

// A project's automatic setting is its project's: stored after a build of that one project
// with the project named, never "[Select all]", and applied to it alone, whatever projects
// exist by then and whatever an older file holds. It never shows in the menu.
TEST_F(ReportConfigTest, AutomaticIsOwnProject)
{
    DestroyHourvane();
    Root = GetHourvane();
    Alpha = AddProject("Alpha");
    Beta = nullptr;
    TReportSettingsState state = State();
    Check(state.Projects, {"Alpha"});
    state.PeriodType = 3;
    ASSERT_TRUE(AllChecked(state.Projects)); // the only project listed
    const QString name = AutomaticSettingToStore(state);
    EXPECT_EQ(name, "PROJ:[Alpha]");
    StoreReportConfig(Root->ReportConfigs(), name, state);
    StoreReportConfig(Root->ReportConfigs(), "Mine", state);
    EXPECT_EQ(SavedSettingNames(Root->ReportConfigs()), QStringList({"Mine"}));
    TTreeFilerNode& stored = Root->ReportConfigs().GetByName(name)->Data();
    EXPECT_FALSE(stored.ReadBool("AllProjects", true));
    EXPECT_EQ(stored.FindNode("ListProjects")->ReadString("Item0", ""), "Alpha");

    AddProject("Beta");
    AddProject("Gamma");
    TReportSettingsState opened = State();
    Check(opened.Projects, {"Alpha"});
    ASSERT_TRUE(LoadReportConfig(Root->ReportConfigs(), name, opened, Refill()));
    EXPECT_EQ(Checked(opened.Projects), QStringList({"Alpha"}));
    EXPECT_EQ(opened.PeriodType, 3);

    // An older file stored "[Select all]" for it.
    stored.WriteBool("AllProjects", true);
    TReportSettingsState older = State();
    ASSERT_TRUE(LoadReportConfig(Root->ReportConfigs(), name, older, Refill()));
    EXPECT_EQ(Checked(older.Projects), QStringList({"Alpha"}));
    const TReportOptions options = ReportOptionsFromSettings(older, *Root);
    ASSERT_EQ(options.Projects.size(), 1u);
    EXPECT_EQ(options.Projects[0], Alpha);

    // Only a build of exactly one project stores one.
    Check(opened.Projects, {"Alpha", "Beta"});
    EXPECT_EQ(AutomaticSettingToStore(opened), "");
    Check(opened.Projects, {});
    EXPECT_EQ(AutomaticSettingToStore(opened), "");

    EXPECT_EQ(DeleteReportConfig(Root->ReportConfigs(), "mine"), 0);
    EXPECT_EQ(DeleteReportConfig(Root->ReportConfigs(), "Mine"), 1);
    EXPECT_EQ(Root->ReportConfigs().Count(), 1);
}

// Applying a saved setting never reports more than it did when stored: a client or user that
// is gone stays the filter, checked tasks no longer listed stay checked, and the archived
// projects a setting listed are listed (and checked) again.
TEST_F(ReportConfigTest, NeverWidens)
{
    THourvaneProject* old = AddProject("Old work");
    old->SetArchived(true);
    Add(old, Day(2024, 3, 4) + Hours(9), 60, "Design", 50, "Open", "anna", "Archived hours");

    TTreeFilerNode node;
    node.WriteBool("AllProjects", false);
    node.GetNodeByName("ListProjects")->WriteString("Item0", "Old work");
    node.WriteBool("AllTasks", false);
    node.GetNodeByName("ListTasks")->WriteString("Item0", "Retired task");
    node.WriteString("User", "carol");
    node.WriteString("Client", "000042");
    node.WriteBool("OptionArchived", true);

    TReportSettingsState state = Fresh;
    ASSERT_EQ(state.Projects.size(), 2u); // archived projects not listed yet
    ApplyReportSettings(node, state, Refill());
    EXPECT_TRUE(state.OptionArchived);
    EXPECT_EQ(Checked(state.Projects), QStringList({"Old work"}));
    EXPECT_EQ(Checked(state.Tasks), QStringList({"Retired task"}));
    EXPECT_EQ(state.User, "carol");
    EXPECT_TRUE(state.Users.contains("carol"));
    EXPECT_EQ(state.ClientNumber, "000042");
    EXPECT_EQ(state.Clients.back(), (TReportClientEntry{"000042", "(Client 000042)"}));

    // The report of that setting shows nothing of anyone else.
    TReportDocument document;
    BuildReport(ReportOptionsFromSettings(state, *Root), document);
    for (const TFloatGridEx* grid : document.Grids())
        EXPECT_EQ(grid->RowCount(), 3) << grid->Title.toStdString(); // header, spacer, totals

    // The client's setting without the gone filters reports the archived project's hours.
    node.DeleteNode("Client");
    node.DeleteNode("User");
    node.GetNodeByName("ListTasks")->WriteString("Item1", "Design");
    TReportSettingsState narrower = Fresh;
    ApplyReportSettings(node, narrower, Refill());
    EXPECT_EQ(narrower.User, "");
    EXPECT_EQ(narrower.ClientNumber, "");
    EXPECT_EQ(Checked(narrower.Tasks), QStringList({"Design", "Retired task"}));
    BuildReport(ReportOptionsFromSettings(narrower, *Root), document);
    ASSERT_GE(document.Grids().size(), 1u);
    EXPECT_EQ(document.Grids()[0]->ValueAsString("Description", 1), "Old work");

    // A setting that hid archived projects lists them no more.
    TTreeFilerNode hides;
    hides.WriteBool("AllProjects", true);
    hides.WriteBool("OptionArchived", false);
    ApplyReportSettings(hides, state, Refill());
    EXPECT_FALSE(state.OptionArchived);
    EXPECT_EQ(Checked(state.Projects), QStringList({"Alpha", "Beta"}));
}
