#include "../ReportTestSupport.h"
#include "TestSupport.h"
#include "controls/HourvaneShell.h"
#include "controls/MessageBox.h"
#include "controls/QuickHelpIntro.h"
#include "core/model/HourvaneEvents.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/services/MervoBrowseURL.h"
#include "platform/AppFolders.h"
#include "platform/Color.h"
#include "platform/FormatSettings.h"
#include "reports/HourvaneExportHTML.h"
#include "reports/ReportSettings.h"
#include "reports/ui/ClientsFrame.h"
#include "reports/ui/HourvanePrint.h"
#include "reports/ui/HourvaneReportFrame.h"
#include "reports/ui/HourvaneReportSelectProjects.h"
#include "reports/ui/ReportView.h"
#include "tests/grid/SaveBoxTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace hvtest;

namespace {

class TLauncher : public IBrowserLauncher
{
public:
    QList<QUrl> Opened;
    QString DefaultBrowser() override { return QStringLiteral("/usr/bin/firefox"); }
    bool StartBrowser(const QString&, const QStringList&) override { return true; }
    bool OpenWithDesktop(const QUrl& url) override
    {
        Opened.append(url);
        return true;
    }
};

QStringList Texts(const QListWidget& list)
{
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.item(i)->text();
    return texts;
}

QStringList CheckedTexts(const QListWidget& list)
{
    QStringList texts;
    for (int i = 1; i < list.count(); ++i)
        if (list.item(i)->checkState() == Qt::Checked)
            texts << list.item(i)->text();
    return texts;
}

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList CsvOf(const TReportDocument& document)
{
    TCSVDocument csv;
    csv.Execute(document);
    return csv.Lines();
}

using hvtest::MessageTexts;

class ReportPageTest : public TReportTest
{
protected:
    void SetUp() override
    {
        TReportTest::SetUp();
        TMessageBox::SetNextAnswers({});
        SetBrowserLauncher(&Launcher);
    }

    void TearDown() override
    {
        Page.reset();
        SetBrowserLauncher(nullptr);
        TMessageBox::EndScript();
        TReportTest::TearDown();
    }

    TReportFrame& MakePage(TReportPageServices services = {})
    {
        Page = std::make_unique<TReportFrame>(Shell, *Root, std::move(services));
        Page->resize(1100, 760);
        return *Page;
    }

    template <typename T> T* Find(const char* name) const
    {
        return Page->findChild<T*>(QString::fromLatin1(name));
    }
    QListWidget& List(const char* name) const { return *Find<QListWidget>(name); }

    // A click on an entry's check box, as the user makes it.
    void ClickCheck(QListWidget& list, int row)
    {
        QListWidgetItem* item = list.item(row);
        list.scrollToItem(item);
        QStyleOptionViewItem option;
        option.initFrom(list.viewport());
        option.rect = list.visualItemRect(item);
        option.features =
            QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = item->text();
        option.font = list.font();
        option.checkState = item->checkState();
        const QRect check =
            list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list);
        // Apart from the last click, so that two are never one double click.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, check.center(),
                          QApplication::doubleClickInterval() + 20);
    }

    THourvaneIdleShell Shell;
    TLauncher Launcher;
    std::unique_ptr<TReportFrame> Page;
};

} // namespace

// Initialize for a project or for all, with or without the project's automatic setting, with
// invoices in use or not, with cloud access or not: the checked projects, the option list, the
// bottom bar and the user section, and what the setting restored.
TEST_F(ReportPageTest, Initialize)
{
    struct TCase
    {
        bool project;
        bool automatic;
        bool invoices;
        bool cloud;
    };
    for (const TCase c : {TCase{false, false, false, false}, TCase{true, false, true, false},
                          TCase{true, true, false, true}, TCase{false, true, true, true},
                          TCase{true, true, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.project << c.automatic << c.invoices << c.cloud);
        Root->ReportConfigs().Clear();
        Root->Invoices().SetUse(c.invoices);
        Root->SetCloudConnectionMode(c.cloud ? cmConnected : cmDisconnected);
        if (c.automatic) {
            // Beta's own setting: the timeline, per month, from a day; stored while the other
            // project was checked too (an older file), still Beta's alone.
            TReportSettingsState stored;
            stored.Overviews = false;
            stored.Timeline = true;
            stored.PeriodType = 3;
            stored.HasFromDate = true;
            stored.FromDate = Day(2024, 3, 1);
            stored.Projects = {{QStringLiteral("Alpha"), true, 0},
                               {QStringLiteral("Beta"), true, 0}};
            StoreReportConfig(Root->ReportConfigs(), AutomaticSettingName(QStringLiteral("Beta")),
                              stored);
            THourvaneReportConfig* config =
                Root->ReportConfigs().GetByName(AutomaticSettingName(QStringLiteral("Beta")));
            config->Data().WriteBool(QStringLiteral("AllProjects"), true);
        }
        TReportFrame& page = MakePage();
        // What a showing before left behind goes back to the initial states.
        page.InitializeFor(Alpha->Serial());
        List("clbOptions").item(3)->setCheckState(Qt::Checked);
        page.InitializeFor(c.project ? Beta->Serial() : 0);

        const QStringList expected =
            c.project ? QStringList{QStringLiteral("Beta")}
                      : QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")};
        EXPECT_EQ(CheckedTexts(List("clbProjects")), expected);
        QStringList options = {
            QStringLiteral("Show in and out time columns"), QStringLiteral("Show prices"),
            QStringLiteral("Show archived projects"), QStringLiteral("Show decimal times")};
        if (c.cloud)
            options << QStringLiteral("Show user names");
        if (c.invoices)
            options << QStringLiteral("Show only invoiceable activities");
        options << QStringLiteral("Show budgets");
        EXPECT_EQ(Texts(List("clbOptions")), options);
        EXPECT_EQ(CheckedTexts(List("clbOptions")).join(QLatin1Char('|')),
                  QStringLiteral("Show prices"))
            << "entry 0 is checked too, CheckedTexts starts at 1";
        EXPECT_EQ(List("clbOptions").item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(Find<QWidget>("btnReportInvoice")->isVisibleTo(&page), c.invoices);
        EXPECT_EQ(Find<QWidget>("pnlReportUser")->isVisibleTo(&page), c.cloud);
        EXPECT_EQ(Find<QComboBox>("cbUsers")->itemText(1), QStringLiteral("anna"));

        const TReportSettingsState state = page.CurrentState();
        const bool restored = c.project && c.automatic;
        EXPECT_EQ(state.Timeline, restored);
        EXPECT_EQ(state.Overviews, !restored);
        EXPECT_EQ(state.PeriodType, restored ? 3 : 0);
        EXPECT_EQ(state.HasFromDate, restored);
        EXPECT_FALSE(state.HasToDate);
        EXPECT_TRUE(page.BuildPending());
        EXPECT_TRUE(page.ActiveSetting().isEmpty());
    }
}

// "[Select all]" shows the common state of the entries and grey when they differ; a click on
// it while grey checks everything, a click while checked clears everything.
TEST_F(ReportPageTest, SelectAllTriState)
{
    AddProject(QStringLiteral("Gamma"));
    TReportFrame& page = MakePage();
    page.show();
    page.InitializeFor(0);
    QListWidget& projects = List("clbProjects");
    QListWidgetItem* all = projects.item(0);
    ASSERT_EQ(all->checkState(), Qt::Checked);

    struct TStep
    {
        int click;
        Qt::CheckState selectAll;
        QStringList checked;
    };
    const TStep steps[] = {
        {2, Qt::PartiallyChecked, {QStringLiteral("Alpha"), QStringLiteral("Gamma")}},
        {0,
         Qt::Checked,
         {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}},
        {0, Qt::Unchecked, {}},
        {1, Qt::PartiallyChecked, {QStringLiteral("Alpha")}},
        {2, Qt::PartiallyChecked, {QStringLiteral("Alpha"), QStringLiteral("Beta")}},
        {3,
         Qt::Checked,
         {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.click);
        ClickCheck(projects, step.click);
        EXPECT_EQ(all->checkState(), step.selectAll);
        EXPECT_EQ(CheckedTexts(projects), step.checked);
    }
    // Every click asked for a build.
    EXPECT_TRUE(page.BuildPending());

    // The task and status lists follow the same rule.
    QListWidget& statuses = List("clbStatus");
    ClickCheck(statuses, 0);
    EXPECT_EQ(statuses.item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(CheckedTexts(statuses).size(), statuses.count() - 1);
}

// "Show archived projects" lists the archived projects unchecked and keeps every check; it
// builds nothing. A projects refresh lists again with the checks kept, by project, not text.
TEST_F(ReportPageTest, ArchivedRefill)
{
    THourvaneProject* old = AddProject(QStringLiteral("Old"));
    old->SetArchived(true);
    TReportFrame& page = MakePage();
    page.InitializeFor(Beta->Serial());
    page.BuildReports();
    const int builds = page.BuildCount();
    QListWidget& projects = List("clbProjects");
    EXPECT_EQ(Texts(projects), (QStringList{QStringLiteral("[Select all]"), QStringLiteral("Alpha"),
                                            QStringLiteral("Beta")}));

    List("clbOptions").item(2)->setCheckState(Qt::Checked);
    EXPECT_EQ(Texts(projects), (QStringList{QStringLiteral("[Select all]"), QStringLiteral("Alpha"),
                                            QStringLiteral("Beta"), QStringLiteral("Old")}));
    EXPECT_EQ(CheckedTexts(projects), QStringList{QStringLiteral("Beta")});
    EXPECT_EQ(projects.item(0)->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(page.BuildPending());
    EXPECT_EQ(page.BuildCount(), builds);

    projects.item(3)->setCheckState(Qt::Checked);
    EXPECT_EQ(CheckedTexts(projects), (QStringList{QStringLiteral("Beta"), QStringLiteral("Old")}));

    // A rename elsewhere: the entry follows its project, checked as before.
    Beta->SetName(QStringLiteral("Beta renamed"));
    Root->Events().NotifyProjects();
    QCoreApplication::processEvents();
    EXPECT_EQ(CheckedTexts(projects),
              (QStringList{QStringLiteral("Beta renamed"), QStringLiteral("Old")}));

    // Opened on an archived project, the page lists archived projects, or it would show nothing.
    page.InitializeFor(old->Serial());
    EXPECT_EQ(CheckedTexts(projects), QStringList{QStringLiteral("Old")});
}

// A burst of changes gives one build, about four ticks after the last; the event loop runs
// meanwhile (another timer fires while the build waits: not counted in milliseconds, which a
// loaded machine stretches). A build of exactly one project stores that project's own setting.
TEST_F(ReportPageTest, DeferredBuild)
{
    TReportFrame& page = MakePage();
    page.InitializeFor(Alpha->Serial());
    page.BuildReports();
    const int builds = page.BuildCount();
    int ticks = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    other.start(10);
    QElapsedTimer clock;
    clock.start();
    qint64 lastRequest = 0;
    int ticksAtLastRequest = 0;
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(60);
        EXPECT_EQ(page.BuildCount(), builds) << "no build while requests keep coming";
        page.UpdateReports();
        lastRequest = clock.elapsed();
        ticksAtLastRequest = ticks;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.BuildCount() > builds; }, 10000));
    EXPECT_GE(clock.elapsed() - lastRequest, 180);
    EXPECT_GE(ticks - ticksAtLastRequest, 2) << "other timers ran while the build waited";
    QTest::qWait(300);
    EXPECT_EQ(page.BuildCount(), builds + 1);

    // The build has Alpha's report, and Alpha's setting is stored with it.
    ASSERT_GT(page.Document().Count(), 0);
    EXPECT_EQ(page.Document().Object(0).Heading.Text, QStringLiteral("Overview"));
    EXPECT_NE(Root->ReportConfigs().GetByName(AutomaticSettingName(QStringLiteral("Alpha"))),
              nullptr);
    EXPECT_TRUE(SavedSettingNames(Root->ReportConfigs()).isEmpty());

    // Leaving the page frees the report and drops a build asked for.
    page.UpdateReports();
    EXPECT_TRUE(page.Leave());
    EXPECT_EQ(page.Document().Count(), 0);
    EXPECT_FALSE(page.BuildPending());
}

// "Make invoice": disabled until something receives it; the three messages; otherwise the
// activities as (project serial, ID), invoiced and running ones (here or on another device)
// left out.
TEST_F(ReportPageTest, MakeInvoice)
{
    Root->Invoices().SetUse(true);
    TReportFrame& page = MakePage();
    auto* button = Find<QWidget>("btnReportInvoice");
    EXPECT_FALSE(button->isEnabled());
    std::vector<std::vector<TActivityKey>> requests;
    QObject receiver;
    QObject::connect(&page, &TReportFrame::MakeInvoiceRequested, &receiver,
                     [&](const std::vector<TActivityKey>& keys) { requests.push_back(keys); });
    EXPECT_TRUE(button->isEnabled());

    // Beta is a cloud project of a member without the right to invoice.
    Beta->SetdbID(77);
    Beta->SetCloudOptions(coReadWrite);
    page.InitializeFor(0);
    page.MakeInvoice();
    ASSERT_EQ(TMessageBox::Shown().size(), 1u);
    EXPECT_TRUE(MessageTexts().constLast().startsWith(
        QStringLiteral("The following projects cannot be invoiced:\nBeta. ")));
    EXPECT_TRUE(requests.empty());

    // Alpha alone: one activity invoiced already.
    page.InitializeFor(Alpha->Serial());
    THourvaneActivity* billed = Alpha->Activities()[0];
    billed->SetInvoiceNumber(QStringLiteral("2024-00001"));
    page.MakeInvoice();
    EXPECT_TRUE(MessageTexts().constLast().startsWith(
        QStringLiteral("The report contains 1 activities that have already been invoiced.")));

    // Nothing in the range.
    page.InitializeFor(Alpha->Serial());
    Find<QCheckBox>("cbdtFrom")->setChecked(true);
    Find<QDateEdit>("dtFrom")->setDate(QDate(2030, 1, 1));
    page.MakeInvoice();
    EXPECT_EQ(MessageTexts().constLast(),
              QStringLiteral("There are no activities in the report. Cannot make an invoice."));
    EXPECT_TRUE(requests.empty());

    // The rest: one running here, one running on another device; neither is billed.
    billed->SetInvoiceNumber(QString());
    page.InitializeFor(Alpha->Serial());
    Alpha->SetdbID(5);
    Alpha->SetCloudOptions(coOwner);
    THourvaneActivity* remote = Alpha->Activities()[1];
    remote->SetdbID(901);
    Alpha->ActiveRemoteActivities().Add(901);
    Alpha->SetActive(true);
    ASSERT_NE(Root->ActiveActivity(), nullptr);
    ASSERT_EQ(remote->ActiveState(), asRemote);
    const size_t shown = TMessageBox::Shown().size();
    page.MakeInvoice();
    EXPECT_EQ(TMessageBox::Shown().size(), shown);
    ASSERT_EQ(requests.size(), 1u);
    std::vector<int64_t> ids;
    for (const TActivityKey& key : requests[0]) {
        EXPECT_EQ(key.ProjectSerial, Alpha->Serial());
        ids.push_back(key.ID);
    }
    EXPECT_EQ(std::count(ids.begin(), ids.end(), remote->ID()), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), Root->ActiveActivity()->ID()), 0);
    // The open ones of March and April: Sketches, Calls, Fixed, the budget; Review is closed
    // and so filtered out by the default statuses.
    EXPECT_EQ(ids.size(), 4u);
}

// The five entries of the export dialog, each with and without an extension: the file is the
// chosen type under the right name. A name changed after the dialog that exists is asked
// about (No by default) and left byte for byte; a failure names the file and opens nothing.
TEST_F(ReportPageTest, ExportDispatch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // What "HTML" hands the desktop, and whether a program shows it.
    TRecordingOpener opener;
    TReportPageServices services;
    services.OpenFile = opener.Service();
    TReportFrame& page = MakePage(std::move(services));
    page.InitializeFor(0);
    page.BuildReports();

    struct TCase
    {
        int entry;
        const char* typed;
        const char* written;
        const char* starts;
    };
    const TCase cases[] = {
        {TReportFrame::exCSV, "a", "a.csv", "\xEF\xBB\xBF\r\n\"Project\""},
        {TReportFrame::exCSV, "b.dat", "b.dat", "\xEF\xBB\xBF\r\n\"Project\""},
        {TReportFrame::exTab, "c", "c.txt", "\xEF\xBB\xBF\r\nProject\tPeriod"},
        {TReportFrame::exHTML, "d", "d.html", "\xEF\xBB\xBF<!DOCTYPE html>"},
        {TReportFrame::exXML, "e", "e.xml", "<?xml"},
        {TReportFrame::exDetails, "f", "f.csv", "\xEF\xBB\xBF\"Project\";\"Client\""},
        {TReportFrame::exDetails, "g.txt", "g.csv", "\xEF\xBB\xBF\"Project\""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = dir.filePath(QString::fromLatin1(c.typed));
        EXPECT_TRUE(page.ExportTo(typed, c.entry));
        const QByteArray bytes = ReadAll(dir.filePath(QString::fromLatin1(c.written)));
        const QByteArray starts(c.starts);
        if (c.entry == TReportFrame::exDetails || c.entry == TReportFrame::exCSV)
            EXPECT_TRUE(bytes.startsWith(starts.left(5))) << bytes.left(40).toStdString();
        else
            EXPECT_TRUE(bytes.startsWith(starts)) << bytes.left(40).toStdString();
    }
    EXPECT_TRUE(TMessageBox::Shown().empty());

    // "report" typed for CSV while "report.csv" exists: asked, No kept it whole.
    const QString kept = dir.filePath(QStringLiteral("report.csv"));
    QFile old(kept);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("already sent\r\n");
    old.close();
    TMessageBox::SetNextAnswers({TMessageBox::No});
    EXPECT_FALSE(page.ExportTo(dir.filePath(QStringLiteral("report")), TReportFrame::exCSV));
    ASSERT_EQ(TMessageBox::Shown().size(), 1u);
    EXPECT_EQ(TMessageBox::Shown()[0].Text,
              QDir::toNativeSeparators(kept) + QStringLiteral(" already exists. Replace it?"));
    EXPECT_EQ(TMessageBox::Shown()[0].Default, TMessageBox::No);
    EXPECT_EQ(ReadAll(kept), QByteArray("already sent\r\n"));
    // The name the dialog itself confirmed is not asked again; Yes replaces.
    EXPECT_TRUE(page.ExportTo(kept, TReportFrame::exCSV));
    EXPECT_EQ(TMessageBox::Shown().size(), 1u);
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    EXPECT_TRUE(page.ExportTo(dir.filePath(QStringLiteral("report")), TReportFrame::exCSV));
    EXPECT_TRUE(ReadAll(kept).startsWith("\xEF\xBB\xBF"));

    // A folder that does not exist: the message names the file, the old one elsewhere stays.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/x.csv"));
    const size_t before = TMessageBox::Shown().size();
    for (int entry = TReportFrame::exCSV; entry <= TReportFrame::exDetails; ++entry) {
        EXPECT_FALSE(page.ExportTo(missing, entry));
        ASSERT_EQ(TMessageBox::Shown().size(), before + static_cast<size_t>(entry));
        EXPECT_EQ(TMessageBox::Shown().back().Kind, TMessageBox::TKind::Error);
        EXPECT_TRUE(TMessageBox::Shown().back().Text.contains(
            QDir::toNativeSeparators(TReportFrame::ExportFileName(missing, entry))));
    }

    // "HTML" writes export.html into the data folder and opens it; a failed write opens
    // nothing.
    // Not installed, the data folder is "Data" beside the program.
    TScopedExecutablePath program(dir.filePath(QStringLiteral("hourvane")));
    ResetFolderCache();
    const QString html = dir.filePath(QStringLiteral("Data/export.html"));
    page.ShowHTML();
    EXPECT_EQ(opener.Opened, QStringList{QStringLiteral("text/html ") + html});
    EXPECT_TRUE(ReadAll(html).contains("<h2>Overview</h2>"));
    // No program shows web pages: written, and the user told so.
    const size_t told = TMessageBox::Shown().size();
    opener.Viewer = false;
    page.ShowHTML();
    EXPECT_EQ(opener.Opened.size(), 2);
    ASSERT_EQ(TMessageBox::Shown().size(), told + 1);
    EXPECT_EQ(TMessageBox::Shown().back().Kind, TMessageBox::TKind::Warning);
    EXPECT_EQ(TMessageBox::Shown().back().Text,
              QDir::toNativeSeparators(html) +
                  QStringLiteral(" was written, but it could not be opened: no program to show "
                                 "HTML files was found."));
    ASSERT_TRUE(QFile::remove(html));
    ASSERT_TRUE(QDir().mkpath(html + QStringLiteral("/in-the-way")));
    page.ShowHTML();
    ResetFolderCache();
    EXPECT_EQ(opener.Opened.size(), 2);
    ASSERT_EQ(TMessageBox::Shown().back().Kind, TMessageBox::TKind::Error);
    EXPECT_TRUE(TMessageBox::Shown().back().Text.startsWith(QDir::toNativeSeparators(html)));
    EXPECT_EQ(TMessageBox::Shown().back().Kind, TMessageBox::TKind::Error);
}

// The model changes while the page waits on a dialog: a project and its activities freed, a
// client removed. The page keeps serials and numbers, so what follows reads nothing freed
// (the sanitizer build runs this), lists again with the checks kept and skips what is gone.
TEST_F(ReportPageTest, ModelChangesUnderThePage)
{
    Root->Invoices().SetUse(true);
    TReportPageServices services;
    THourvaneProject* doomed = Alpha;
    const QString exported = QDir::temp().filePath(
        QStringLiteral("hv-report-page-%1.csv").arg(QCoreApplication::applicationPid()));
    services.AskExportFile = [&](QWidget*, QString& fileName, int& entry) {
        Root->Projects().RemoveProject(doomed, false);
        fileName = exported;
        entry = TReportFrame::exCSV;
        return true;
    };
    services.AskSettingName = [&](QWidget*, QString& name) {
        Root->Projects().RemoveProject(Beta, false);
        name = QStringLiteral("Mine");
        return true;
    };
    TReportFrame& page = MakePage(std::move(services));
    std::vector<TActivityKey> requested;
    QObject::connect(&page, &TReportFrame::MakeInvoiceRequested,
                     [&](const std::vector<TActivityKey>& keys) { requested = keys; });
    page.show();
    page.InitializeFor(0);
    Find<QComboBox>("cbReportClient")->setCurrentIndex(0);
    page.BuildReports();
    page.View().viewport()->repaint();

    // Alpha goes while the export dialog is open; the report in view was made before.
    page.Export();
    EXPECT_TRUE(ReadAll(exported).contains("Alpha"));
    QFile::remove(exported);
    QCoreApplication::processEvents();
    EXPECT_EQ(Texts(List("clbProjects")),
              (QStringList{QStringLiteral("[Select all]"), QStringLiteral("Beta")}));
    EXPECT_EQ(CheckedTexts(List("clbProjects")), QStringList{QStringLiteral("Beta")});
    page.View().viewport()->repaint();
    page.MakeInvoice();
    ASSERT_EQ(requested.size(), 1u);
    EXPECT_EQ(requested[0].ProjectSerial, Beta->Serial());
    page.BuildReports();
    page.View().viewport()->repaint();

    // Beta goes while the name is asked for: the setting still stores what was chosen.
    page.StoreCurrentSettings();
    QCoreApplication::processEvents();
    EXPECT_EQ(Texts(List("clbProjects")), QStringList{QStringLiteral("[Select all]")});
    EXPECT_NE(Root->ReportConfigs().GetByName(QStringLiteral("Mine")), nullptr);
    page.BuildReports();
    page.View().viewport()->repaint();
    requested.clear();
    page.MakeInvoice();
    EXPECT_TRUE(requested.empty());

    // The chosen client is removed: it stays the filter, named by its number.
    const QString number = Root->Clients()[0]->Number();
    Find<QComboBox>("cbReportClient")->setCurrentIndex(1);
    Root->Clients().DeleteClient(Root->Clients()[0]);
    Root->Events().NotifyClients();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.CurrentState().ClientNumber, number);
    EXPECT_EQ(Find<QComboBox>("cbReportClient")->currentText(),
              QStringLiteral("(Client %1)").arg(number));
}

// The wheel over the report moves ten steps a notch, kept in range; over the filters it does
// not scroll the report.
TEST_F(ReportPageTest, MouseWheel)
{
    for (int i = 0; i < 300; ++i)
        AddActivity(Alpha, Day(2024, 3, 1) + i / 24.0, 30, QStringLiteral("Design"), 50);
    TReportFrame& page = MakePage();
    page.show();
    page.InitializeFor(Alpha->Serial());
    page.BuildReports();
    QScrollBar* bar = page.View().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10 * bar->singleStep());
    const QPoint report = page.View().mapToGlobal(page.View().rect().center());
    EXPECT_TRUE(page.HandleMouseWheel(report, -120));
    EXPECT_EQ(bar->value(), 10 * bar->singleStep());
    EXPECT_TRUE(page.HandleMouseWheel(report, 240));
    EXPECT_EQ(bar->value(), 0);
    const QPoint filters = List("clbProjects").mapToGlobal(QPoint(5, 5));
    EXPECT_FALSE(page.HandleMouseWheel(filters, -120));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(page.HandleMouseWheel(QPoint(-5000, -5000), -120));
}

// The settings menu: "Store current settings" asks for a name and before replacing one; the
// saved names follow as items that carry their name ("&" shown as written); applying one makes
// it the active setting, which "Delete setting" asks about and removes. Automatic settings
// never show.
TEST_F(ReportPageTest, SettingsMenu)
{
    QStringList names = {QStringLiteral("Q1 & Q2"), QStringLiteral("Q1 & Q2"),
                         QStringLiteral("Monthly")};
    TReportPageServices services;
    services.AskSettingName = [&](QWidget*, QString& name) {
        if (names.isEmpty())
            return false;
        name = names.takeFirst();
        return true;
    };
    TReportFrame& page = MakePage(std::move(services));
    page.InitializeFor(Alpha->Serial());
    page.BuildReports();
    const auto items = [&] {
        QStringList shown;
        for (const QAction* action : page.SettingsMenu().actions())
            if (action->data().isValid())
                shown << action->data().toString() + QLatin1Char('=') + action->text();
        return shown;
    };
    EXPECT_TRUE(items().isEmpty()) << "Alpha's own setting is no menu item";

    Find<QComboBox>("cbPeriodType")->setCurrentIndex(3);
    page.StoreCurrentSettings();
    EXPECT_EQ(items(), QStringList{QStringLiteral("Q1 & Q2=Q1 && Q2")});
    // The same name again: asked, and No keeps the stored period.
    Find<QComboBox>("cbPeriodType")->setCurrentIndex(1);
    TMessageBox::SetNextAnswers({TMessageBox::No});
    page.StoreCurrentSettings();
    EXPECT_EQ(MessageTexts().constLast(), QStringLiteral("This setting already exist, update?"));
    page.StoreCurrentSettings();
    EXPECT_EQ(items().size(), 2);

    // Deleting asks for an applied setting first.
    page.DeleteSetting();
    EXPECT_EQ(MessageTexts().constLast(),
              QStringLiteral("Please activate the setting before deleting it"));
    QAction* first = nullptr;
    for (QAction* action : page.SettingsMenu().actions())
        if (action->data().toString() == QStringLiteral("Q1 & Q2"))
            first = action;
    ASSERT_NE(first, nullptr);
    first->trigger();
    EXPECT_EQ(page.ActiveSetting(), QStringLiteral("Q1 & Q2"));
    EXPECT_EQ(Find<QComboBox>("cbPeriodType")->currentIndex(), 3);
    EXPECT_TRUE(page.BuildPending());
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    page.DeleteSetting();
    EXPECT_EQ(MessageTexts().constLast(), QStringLiteral("Delete setting \"Q1 & Q2\"?"));
    EXPECT_EQ(items(), QStringList{QStringLiteral("Monthly=Monthly")});
    EXPECT_TRUE(page.ActiveSetting().isEmpty());
}

// The collapse rule: as the column gets shorter the sections fold from the bottom (user,
// client, options, period, status, tasks), each only once the project list would show fewer
// than three entries; a folded caption says so, and a click on a caption opens or folds it.
TEST_F(ReportPageTest, CollapseRule)
{
    Root->SetCloudConnectionMode(cmConnected);
    TReportFrame& page = MakePage();
    page.show();
    page.InitializeFor(0);
    const char* const order[] = {
        "cbUsers", "cbReportClient", "clbOptions", "pnlPeriodFilterInner", "clbStatus", "clbTasks"};
    QListWidget& projects = List("clbProjects");
    const int item = QFontMetrics(projects.font()).height();
    int foldedBefore = -1;
    for (const int height : {1200, 900, 760, 640, 520, 420}) {
        SCOPED_TRACE(height);
        page.resize(1000, height);
        QCoreApplication::processEvents();
        int folded = 0;
        for (const char* name : order) {
            if (Find<QWidget>(name)->isVisible())
                break;
            ++folded;
        }
        for (size_t i = static_cast<size_t>(folded); i < std::size(order); ++i)
            EXPECT_TRUE(Find<QWidget>(order[i])->isVisible())
                << order[i] << ": only from the bottom";
        EXPECT_GE(folded, foldedBefore) << "a shorter column folds no fewer";
        foldedBefore = folded;
        if (folded < static_cast<int>(std::size(order))) {
            EXPECT_GE(projects.height(), 3 * item) << "the project list keeps three entries";
        }
        EXPECT_EQ(page.height(), height);
    }
    EXPECT_GT(foldedBefore, 2);
    QLabel* period = Find<QLabel>("lblReportPeriod");
    ASSERT_FALSE(Find<QWidget>("pnlPeriodFilterInner")->isVisible());
    EXPECT_TRUE(period->text().endsWith(QStringLiteral("\u203A")));
    QTest::mouseClick(period, Qt::LeftButton);
    EXPECT_TRUE(Find<QWidget>("pnlPeriodFilterInner")->isVisible());
    EXPECT_EQ(period->text(), QStringLiteral("Report Period "));

    page.resize(1000, 1200);
    QCoreApplication::processEvents();
    for (const char* name : order)
        EXPECT_TRUE(Find<QWidget>(name)->isVisible()) << name << ": room again, open again";
}

namespace {

// A preview that counts what the page asks of it.
class TCountingPreview : public IReportPreview
{
public:
    explicit TCountingPreview(QWidget* parent) : fWidget(new QWidget(parent))
    {
        fWidget->setObjectName(QStringLiteral("fPrintPreview"));
    }
    ~TCountingPreview() override { delete fWidget.data(); }
    QWidget* Widget() override { return fWidget; }
    void SetRendererType(THourvaneTemplateType type) override { Type = type; }
    TTreeFilerNode& RenderData() override { return Data; }
    void SetFileName(const QString&) override {}
    QString Fields() const override { return {}; }
    void SetFields(const QString&) override {}
    QString PDFFileName() const override { return {}; }
    bool OpenPDFAfterExport() const override { return false; }
    void UpdatePreview(const QString&) override
    {
        ++Updates;
        Items = Data.NodeCount();
    }

    THourvaneTemplateType Type = rtNone;
    TTreeFilerNode Data;
    int Updates = 0;
    int Items = 0;

private:
    QPointer<QWidget> fWidget;
};

} // namespace

// "Print" shows the preview in the report's place with the report's template data, each build
// while it shows renders it anew, and "Print" again gives the report its place back. Without a
// preview to make the button stays disabled.
TEST_F(ReportPageTest, PrintPreview)
{
    TReportFrame& plain = MakePage();
    EXPECT_FALSE(Find<QWidget>("JvTransparentButton1")->isEnabled());
    plain.Print();
    EXPECT_EQ(plain.Preview(), nullptr);

    TCountingPreview* preview = nullptr;
    TReportPageServices services;
    services.MakePreview = [&](QWidget* parent) {
        auto made = std::make_unique<TCountingPreview>(parent);
        preview = made.get();
        return made;
    };
    TReportFrame& page = MakePage(std::move(services));
    EXPECT_TRUE(Find<QWidget>("JvTransparentButton1")->isEnabled());
    page.show();
    page.InitializeFor(0);
    page.BuildReports();
    page.Print();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Type, rtReport);
    EXPECT_TRUE(page.PreviewShowing());
    EXPECT_FALSE(page.View().isVisible());
    EXPECT_EQ(preview->Updates, 1);
    EXPECT_EQ(preview->Items, page.Document().Count()) << "one item per heading or table";

    List("clbProjects").item(2)->setCheckState(Qt::Unchecked);
    page.BuildReports();
    EXPECT_EQ(preview->Updates, 2);
    EXPECT_EQ(preview->Items, page.Document().Count());

    page.Print();
    EXPECT_FALSE(page.PreviewShowing());
    EXPECT_TRUE(page.View().isVisible());
    page.BuildReports();
    EXPECT_EQ(preview->Updates, 2) << "a hidden preview renders nothing";
}

// "Select...": the choices go back to their entries by project serial, one gone meanwhile left
// out, and the report is built at once; a cancelled choice changes nothing.
TEST_F(ReportPageTest, SelectProjects)
{
    THourvaneProject* gamma = AddProject(QStringLiteral("Gamma"));
    bool confirm = true;
    std::vector<TProjectChoice> offered;
    TReportPageServices services;
    services.SelectProjects = [&](QWidget*, std::vector<TProjectChoice>& choices) {
        offered = choices;
        for (TProjectChoice& choice : choices)
            choice.Checked = choice.Serial != Alpha->Serial();
        Root->Projects().RemoveProject(gamma, false);
        return confirm;
    };
    TReportFrame& page = MakePage(std::move(services));
    page.InitializeFor(Alpha->Serial());
    const int builds = page.BuildCount();
    page.SelectProjects();
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_TRUE(offered[0].Checked);
    EXPECT_FALSE(offered[1].Checked);
    // The build starts at once; a big one runs its slices on the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.BuildPending(); }, 20000));
    EXPECT_EQ(CheckedTexts(List("clbProjects")), QStringList{QStringLiteral("Beta")});
    EXPECT_EQ(page.BuildCount(), builds + 1);

    confirm = false;
    gamma = AddProject(QStringLiteral("Gamma"));
    Root->Events().NotifyProjects();
    QCoreApplication::processEvents();
    page.SelectProjects();
    EXPECT_EQ(CheckedTexts(List("clbProjects")), QStringList{QStringLiteral("Beta")});
}

// The period's dates show and read as the program writes dates (its format settings), not as
// the toolkit's locale would ("1 Mar 2024" under C): the day is typed where the user's format
// puts it.
TEST_F(ReportPageTest, DateEditsFollowFormatSettings)
{
    for (const auto& [locale, shown] :
         {std::pair(QLocale::c(), "2024-03-01"),
          std::pair(QLocale(QLocale::German, QLocale::Germany), "01.03.2024"),
          std::pair(QLocale(QLocale::English, QLocale::UnitedStates), "03/01/2024")}) {
        SCOPED_TRACE(shown);
        const TScopedFormatSettings settings(locale);
        TReportFrame& page = MakePage();
        page.show();
        page.InitializeFor(0);
        TReportSettingsState state = page.CurrentState();
        state.HasFromDate = true;
        state.FromDate = Day(2024, 3, 1);
        page.ApplyState(state);
        auto* from = Find<QDateEdit>("dtFrom");
        EXPECT_EQ(from->text(), QString::fromLatin1(shown));

        from->setFocus();
        from->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(from, QStringLiteral("15"));
        QTest::keyClick(from, Qt::Key_Enter);
        EXPECT_DOUBLE_EQ(page.CurrentState().FromDate, Day(2024, 3, 15));
    }
}

// A typed date is read whole once the entry ends (Enter, Tab): a day the month does not have
// or a thirteenth month is refused with words and the date from before stays, where the
// toolkit's edit made "2026-02-31" the 3rd without a word; a date typed with one-digit parts
// is taken; Escape takes an entry back.
TEST_F(ReportPageTest, TypedDatesAreReadWholeOrRefused)
{
    const TScopedFormatSettings settings(QLocale::c());
    TReportFrame& page = MakePage();
    page.show();
    page.InitializeFor(0);
    Find<QCheckBox>("cbdtFrom")->setChecked(true);
    auto* from = Find<QDateEdit>("dtFrom");
    from->setDate(QDate(2026, 1, 10));

    struct TCase
    {
        const char* typed;
        Qt::Key end;
        QDate kept;
        const char* told;
    };
    const TCase cases[] = {
        {"2026-02-31", Qt::Key_Enter, QDate(2026, 1, 10),
         "\"2026-02-31\" is not a date. The from date stays 2026-01-10."},
        {"2026-13-01", Qt::Key_Tab, QDate(2026, 1, 10),
         "\"2026-13-01\" is not a date. The from date stays 2026-01-10."},
        {"2026-02-28", Qt::Key_Enter, QDate(2026, 2, 28), nullptr},
        {"2026-3-5", Qt::Key_Tab, QDate(2026, 3, 5), nullptr},
        {"2026-02-31", Qt::Key_Escape, QDate(2026, 3, 5), nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.typed);
        TMessageBox::EndScript();
        TMessageBox::SetNextAnswers({});
        from->setFocus();
        from->selectAll();
        QTest::keyClicks(from, QString::fromLatin1(c.typed));
        QTest::keyClick(from, c.end);
        QCoreApplication::processEvents();
        EXPECT_EQ(from->date(), c.kept);
        EXPECT_EQ(from->text(), c.kept.toString(Qt::ISODate));
        EXPECT_DOUBLE_EQ(page.CurrentState().FromDate, DateToSerial(c.kept));
        EXPECT_EQ(MessageTexts(),
                  c.told ? QStringList{QString::fromLatin1(c.told)} : QStringList());
    }
}

// A build runs in slices on the event loop: timers run between them, the report in view
// stays (with its note) until the new one is complete, and the result is the one-go build's.
// A newer request drops the build running; an activity freed under it starts it again on the
// model as it is now.
TEST_F(ReportPageTest, BuildsInSlices)
{
    for (int i = 0; i < 800; ++i)
        AddActivity(Alpha, Day(2024, 1, 1) + i * 0.2, 30,
                    i % 2 ? QStringLiteral("Design") : QStringLiteral("Support"), 50);
    TReportFrame& page = MakePage();
    page.SetBuildSliceMs(0);
    page.show();
    page.InitializeFor(0);
    TReportSettingsState state = page.CurrentState();
    state.Timeline = true;
    state.PeriodType = ptWeek;
    page.ApplyState(state);
    page.BuildReports();
    const QStringList whole = CsvOf(page.Document());
    ASSERT_TRUE(Outline(page.Document()).contains(QStringLiteral("Time report")));
    const int builds = page.BuildCount();

    int ticks = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start(0);
    page.StartBuild();
    ASSERT_TRUE(page.Building());
    EXPECT_TRUE(page.View().Busy());
    EXPECT_TRUE(CsvOf(page.Document()) == whole) << "the report in view stays meanwhile";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Building(); }, 20000));
    EXPECT_GT(ticks, 10) << "other timers ran between the slices";
    EXPECT_FALSE(page.View().Busy());
    EXPECT_EQ(page.BuildCount(), builds + 1);
    EXPECT_TRUE(CsvOf(page.Document()) == whole);

    // A filter changes while a build runs: that build goes, the newer request is built once.
    page.StartBuild();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page.Building());
    ClickCheck(List("clbReportTypes"), 2);
    EXPECT_FALSE(page.Building());
    EXPECT_TRUE(page.BuildPending());
    EXPECT_TRUE(page.View().Busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.BuildPending(); }, 20000));
    EXPECT_EQ(page.BuildCount(), builds + 2);
    EXPECT_FALSE(Outline(page.Document()).contains(QStringLiteral("Time report")));
    EXPECT_TRUE(page.Document().Count() > 0);

    // An activity is freed under a running build, its announcement held back by bulk work
    // that runs the event loop: the build starts again on the model as it is, and the
    // announcement later asks for one more.
    page.StartBuild();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page.Building());
    {
        const TEventBatch bulk(Root->Events());
        Alpha->Activities().Remove(Alpha->Activities()[5]);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.Building(); }, 20000));
        EXPECT_EQ(page.BuildCount(), builds + 3);
    }
    const QStringList sliced = CsvOf(page.Document());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.BuildPending(); }, 20000));
    EXPECT_EQ(page.BuildCount(), builds + 4);
    page.BuildReports();
    EXPECT_TRUE(sliced == CsvOf(page.Document()));
    EXPECT_LT(sliced.size(), whole.size());
}

// Tasks beyond what two columns of four rows hold scroll sideways under all four rows: none
// goes under the scroll bar, and the columns stay four entries deep.
TEST_F(ReportPageTest, ManyTasksKeepFourRows)
{
    for (int i = 0; i < 12; ++i)
        Root->Tasks().Add(QStringLiteral("Task %1").arg(i));
    TReportFrame& page = MakePage();
    page.show();
    page.InitializeFor(0);
    QCoreApplication::processEvents();
    QListWidget& tasks = List("clbTasks");
    ASSERT_GT(tasks.count(), 8);
    const QRect first = tasks.visualItemRect(tasks.item(0));
    for (int row = 1; row < 4; ++row) {
        const QRect rect = tasks.visualItemRect(tasks.item(row));
        EXPECT_EQ(rect.left(), first.left()) << row;
        EXPECT_TRUE(tasks.viewport()->rect().contains(rect)) << row;
    }
    EXPECT_GT(tasks.visualItemRect(tasks.item(4)).left(), first.left());
}

// The save boxes of the reports, clients and print screens: each starts in the folder its kind
// of file last went to, else the documents, never where the program was started, and offers a
// name, never an empty one.
TEST_F(ReportPageTest, SaveBoxesStartWhereTheirKindWentLast)
{
    TScopedSaveBoxHome home;
    TReportFrame& page = MakePage();
    page.InitializeFor(0);
    page.BuildReports();
    TPrintPreviewFrame preview;
    const TClientsPageServices clients = TClientsPageServices::FileDialogs();
    struct TCase
    {
        const char* Name;
        QString Offered;
        std::function<void(const QString& folder)> Save;
    };
    const std::vector<TCase> cases = {
        {"reports page, Export", QStringLiteral("Report.csv"),
         [&](const QString&) { page.Export(); }},
        {"print preview, PDF", QStringLiteral("Report.pdf"),
         [&](const QString&) { preview.AskPdfFileName(&preview, QStringLiteral("Report.pdf")); }},
        {"clients page, Export", QStringLiteral("Clients.csv"),
         [&](const QString&) {
             QString fileName;
             bool detailed = false;
             clients.ExportFile(&page, fileName, detailed);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString folder = home.Folder(QString::fromLatin1(c.Name).remove(' '));
        TSaveBoxSeen first;
        AnswerNextSaveBox(first, folder + QStringLiteral("/") + c.Offered);
        c.Save(folder);
        ASSERT_TRUE(first.Shown);
        EXPECT_EQ(first.Folder, home.Documents());
        EXPECT_EQ(first.Name, c.Offered);
        TSaveBoxSeen again;
        AnswerNextSaveBox(again, QString());
        c.Save(folder);
        EXPECT_EQ(again.Folder, folder);
    }
    EXPECT_TRUE(TMessageBox::Shown().empty());
}

// The page's steps of the guided tour read as meant, and their hints with them.
TEST_F(ReportPageTest, TourTexts)
{
    MakePage();
    QStringList texts;
    for (const auto& item : IntroTour().Items())
        if (item->Group == QLatin1String("Report"))
            texts << item->Title + QStringLiteral(": ") + item->Text;
    EXPECT_TRUE(texts.contains(QStringLiteral("Report filters: Here you can modify the filters "
                                              "that will be applied to the report directly. ")))
        << texts.join('\n').toStdString();
    EXPECT_EQ(Find<QWidget>("pnActiveProjects")->toolTip(),
              QStringLiteral("Here you can modify the filters that will be applied to the report "
                             "directly. ~Report filters"));
}

// "Settings" on the dark bar over the filters: its white caption reads at 4.5:1 at least on
// what the button draws under it, plain, hovered, pressed and disabled.
TEST_F(ReportPageTest, SettingsButtonReadsInEveryState)
{
    TReportFrame& page = MakePage();
    page.show();
    QApplication::processEvents();
    auto* button = Find<QToolButton>("btnReportSettings");
    ASSERT_NE(button, nullptr);
    QWidget* bar = button->parentWidget();
    const auto hover = [button](bool on) {
        button->setAttribute(Qt::WA_UnderMouse, on);
        QEvent event(on ? QEvent::Enter : QEvent::Leave);
        QApplication::sendEvent(button, &event);
        button->update();
    };
    // The strongest contrast a pixel of the caption's area has with the button's own colour.
    const auto contrast = [&](const char* state) {
        QApplication::processEvents();
        const QImage image = bar->grab().toImage();
        if (qstrcmp(state, "hovered") == 0 && !qEnvironmentVariableIsEmpty("HV_SHOT_DIR"))
            for (const int ratio : {1, 2}) {
                QImage shot(bar->size() * ratio, QImage::Format_ARGB32_Premultiplied);
                shot.setDevicePixelRatio(ratio);
                bar->render(&shot);
                shot.save(
                    QDir(qEnvironmentVariable("HV_SHOT_DIR"))
                        .filePath(QStringLiteral("ReportPage-settings-hover@%1x.png").arg(ratio)));
            }
        const qreal ratio = image.devicePixelRatio();
        const QRect area = button->geometry();
        const QPoint inside = (area.topLeft() + QPoint(4, area.height() / 2)) * ratio;
        const TColor background = QRgbToColor(image.pixel(inside) & 0xFFFFFF);
        const QRect text = QRect(area.adjusted(6, 3, -6, -3).topLeft() * ratio,
                                 area.adjusted(6, 3, -6, -3).size() * ratio);
        double best = 0;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x)
                best = std::max(
                    best, ContrastRatio(QRgbToColor(image.pixel(x, y) & 0xFFFFFF), background));
        return best;
    };
    EXPECT_GE(contrast("plain"), 4.5);
    hover(true);
    EXPECT_GE(contrast("hovered"), 4.5);
    button->setDown(true);
    EXPECT_GE(contrast("pressed and hovered"), 4.5);
    hover(false);
    EXPECT_GE(contrast("pressed"), 4.5);
    button->setDown(false);
    button->setEnabled(false);
    EXPECT_GE(contrast("disabled"), 4.5);
}
