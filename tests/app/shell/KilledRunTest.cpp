// The program killed (SIGKILL) seconds after a user's change: the change is on disk, and the
// next start finds it. A real process: this test program runs itself as the child, with the
// real window, popup, timers, worker threads and files, and kills it.

#include "app/pages/settings/HourvaneSettings.h"
#include "app/shell/HourvaneMainForm.h"
#include "app/shell/HourvaneSessionWatch.h"
#include "app/tray/HourvaneAlert.h"
#include "app/tray/TrayIcon.h"
#include "controls/MessageBox.h"
#include "core/model/HourvaneActivityFile.h"
#include "core/model/HourvaneClient.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvanePopup.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/ProjectRoads.h"
#include "core/storage/TreeFiler.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"
#include "reports/HourvaneTemplates.h"
#include "reports/ui/HourvanePrint.h"
#include "reports/ui/HourvaneReportFrame.h"

#include "../AppTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iostream>
#include <memory>

namespace {

const char* const CaseVariable = "HV_KILLED_RUN_CASE";
const char* const FolderVariable = "HV_KILLED_RUN_FOLDER";
// Set when the data folder could not be made read-only for real: the child fails its writes.
const char* const FailingDiskVariable = "HV_KILLED_RUN_FAILING_DISK";

// One kind of change a user makes, as the screens make it, and how the data file shows it.
struct TChangeKind
{
    const char* Name;
    std::function<void(THourvane& root, THourvaneMainForm& form, const QString& folder)> Do;
    std::function<bool(THourvane& root)> Done;
    // Done still holds once every later kind has run.
    bool Lasting;
};

THourvaneActivity* ActivityOf(THourvane& root, const QString& project, const QString& text)
{
    THourvaneProject* p = root.Projects().GetByName(project);
    if (!p)
        return nullptr;
    for (int i = 0; i < p->Activities().Count(); ++i)
        if (p->Activities().GetActivity(i)->Description() == text)
            return p->Activities().GetActivity(i);
    return nullptr;
}

// In the order they run: each builds on the ones before, on the shell fixture's two projects.
const std::vector<TChangeKind>& ChangeKinds()
{
    static const std::vector<TChangeKind> kinds = {
        {"new project with a colour",
         [](THourvane& root, THourvaneMainForm&, const QString&) {
             THourvaneProject* p = root.Projects().Add();
             p->SetUniqueName(QStringLiteral("Killed new"));
             p->SetColor(0x336699);
         },
         [](THourvane& root) {
             const THourvaneProject* p = root.Projects().GetByName(QStringLiteral("Killed new"));
             return p && p->Color() == 0x336699;
         },
         false},
        {"project edit",
         [](THourvane& root, THourvaneMainForm&, const QString&) {
             root.Projects()
                 .GetByName(QStringLiteral("Website redesign"))
                 ->SetDescription(QStringLiteral("Described"));
         },
         [](THourvane& root) {
             const THourvaneProject* p =
                 root.Projects().GetByName(QStringLiteral("Website redesign"));
             return p && p->Description() == QStringLiteral("Described");
         },
         true},
        {"task added on the settings page",
         [](THourvane&, THourvaneMainForm& form, const QString&) {
             form.SetPageType(pptConfig);
             auto* settings = form.findChild<THVANSettingsFrame*>();
             if (settings)
                 settings->AddTask(QStringLiteral("Killed task"));
         },
         [](THourvane& root) {
             return root.Tasks().GetByName(QStringLiteral("Killed task")) != nullptr;
         },
         true},
        // On the settings page, in front since the task was added: no showing of it asks for
        // a save here.
        {"invoice details on the settings page",
         [](THourvane&, THourvaneMainForm& form, const QString&) {
             if (auto* company = form.findChild<QLineEdit*>(QStringLiteral("edCompany")))
                 company->setText(QStringLiteral("Killed company"));
         },
         [](THourvane& root) {
             return root.Invoices().Company() == QStringLiteral("Killed company");
         },
         true},
        {"activity added",
         [](THourvane& root, THourvaneMainForm&, const QString&) {
             THourvaneActivity* a =
                 root.Projects().GetByName(QStringLiteral("Killed new"))->Activities().Add(true);
             a->SetStartTime(Now() - 0.1);
             a->SetDuration(1.0 / 24);
             a->SetDescription(QStringLiteral("Killed activity"));
         },
         [](THourvane& root) {
             return ActivityOf(root, QStringLiteral("Killed new"),
                               QStringLiteral("Killed activity"));
         },
         false},
        {"activity edited",
         [](THourvane& root, THourvaneMainForm&, const QString&) {
             THourvaneActivity* a =
                 ActivityOf(root, QStringLiteral("Killed new"), QStringLiteral("Killed activity"));
             a->SetDescription(QStringLiteral("Killed edited"));
             a->SetModified();
         },
         [](THourvane& root) {
             return ActivityOf(root, QStringLiteral("Killed new"), QStringLiteral("Killed edited"));
         },
         false},
        {"activity moved",
         [](THourvane& root, THourvaneMainForm&, const QString&) {
             MoveActivities(root,
                            {KeyOf(*ActivityOf(root, QStringLiteral("Killed new"),
                                               QStringLiteral("Killed edited")))},
                            *root.Projects().GetByName(QStringLiteral("Website redesign")), false);
         },
         [](THourvane& root) {
             return ActivityOf(root, QStringLiteral("Website redesign"),
                               QStringLiteral("Killed edited")) &&
                    !ActivityOf(root, QStringLiteral("Killed new"),
                                QStringLiteral("Killed edited"));
         },
         false},
        {"projects merged",
         [](THourvane& root, THourvaneMainForm&, const QString&) {
             MergeProjects(root, root.Projects().GetByName(QStringLiteral("Killed new"))->Serial(),
                           root.Projects().GetByName(QStringLiteral("Website redesign"))->Serial(),
                           false);
         },
         [](THourvane& root) {
             return root.Projects().GetByName(QStringLiteral("Killed new")) == nullptr &&
                    root.Projects().GetByName(QStringLiteral("Website redesign"));
         },
         true},
        {"activities imported",
         [](THourvane& root, THourvaneMainForm&, const QString& folder) {
             const QString exported = folder + QStringLiteral("/moved.hvan");
             ExportActivities({ActivityOf(root, QStringLiteral("Website redesign"),
                                          QStringLiteral("Killed edited"))},
                              exported);
             THourvaneProject& report =
                 *root.Projects().GetByName(QStringLiteral("Quarterly report"));
             THourvaneActivityFile file;
             if (file.Load(exported, report))
                 file.MergeInto(report);
         },
         [](THourvane& root) {
             return ActivityOf(root, QStringLiteral("Quarterly report"),
                               QStringLiteral("Killed edited"));
         },
         true},
        {"activity deleted",
         [](THourvane& root, THourvaneMainForm&, const QString&) {
             root.Projects()
                 .GetByName(QStringLiteral("Website redesign"))
                 ->Activities()
                 .Remove(ActivityOf(root, QStringLiteral("Website redesign"),
                                    QStringLiteral("Killed edited")));
         },
         [](THourvane& root) {
             return !ActivityOf(root, QStringLiteral("Website redesign"),
                                QStringLiteral("Killed edited"));
         },
         true},
        {"client added",
         [](THourvane& root, THourvaneMainForm&, const QString&) {
             root.Clients().AddNew()->SetName(QStringLiteral("Killed client"));
         },
         [](THourvane& root) {
             for (int i = 0; i < root.Clients().Count(); ++i)
                 if (root.Clients()[i]->Name() == QStringLiteral("Killed client"))
                     return true;
             return false;
         },
         true},
        {"invoice added",
         [](THourvane& root, THourvaneMainForm&, const QString&) {
             root.Invoices().Add()->SetDescription(QStringLiteral("Killed invoice"));
         },
         [](THourvane& root) {
             for (int i = 0; i < root.Invoices().Count(); ++i)
                 if (root.Invoices()[i]->Description() == QStringLiteral("Killed invoice"))
                     return true;
             return false;
         },
         true},
        {"option",
         [](THourvane& root, THourvaneMainForm&, const QString&) {
             root.SetCurrency(QStringLiteral("KIL"));
         },
         [](THourvane& root) { return root.Currency() == QStringLiteral("KIL"); }, true},
    };
    return kinds;
}

THourvaneInvoice* InvoiceOf(THourvane& root, const QString& number)
{
    return root.Invoices().GetByName(number);
}

THourvaneClient* ClientOf(THourvane& root, const QString& name)
{
    for (int i = 0; i < root.Clients().Count(); ++i)
        if (root.Clients()[i]->Name() == name)
            return root.Clients()[i];
    return nullptr;
}

// Every kind of stored change made through the model's own operations alone, as an import, a
// synchronisation or the next screen would: no screen tells of it, the model does. In the
// order they run, on the shell fixture's two projects.
const std::vector<TChangeKind>& ModelChangeKinds()
{
    using TRoot = THourvane;
    using TForm = THourvaneMainForm;
    static const std::vector<TChangeKind> kinds = {
        {"project value",
         [](TRoot& root, TForm&, const QString&) {
             root.Projects()
                 .GetByName(QStringLiteral("Quarterly report"))
                 ->SetCategory(QStringLiteral("Model category"));
         },
         [](TRoot& root) {
             const THourvaneProject* p =
                 root.Projects().GetByName(QStringLiteral("Quarterly report"));
             return p && p->Category() == QStringLiteral("Model category");
         },
         true},
        {"project's own task",
         [](TRoot& root, TForm&, const QString&) {
             root.Projects()
                 .GetByName(QStringLiteral("Quarterly report"))
                 ->ProjectTasks()
                 .Add(QStringLiteral("Own model task"));
         },
         [](TRoot& root) {
             const THourvaneProject* p =
                 root.Projects().GetByName(QStringLiteral("Quarterly report"));
             return p && p->ProjectTasks().GetByName(QStringLiteral("Own model task"));
         },
         true},
        // As a synchronisation or a project's menu writes what the cloud grants its user.
        {"project cloud settings",
         [](TRoot& root, TForm&, const QString&) {
             root.Projects()
                 .GetByName(QStringLiteral("Quarterly report"))
                 ->SetCloudSettings(QStringLiteral("PriceOption=1;Invoicer=1"));
         },
         [](TRoot& root) {
             const THourvaneProject* p =
                 root.Projects().GetByName(QStringLiteral("Quarterly report"));
             return p && p->CloudSettings().PriceOption() == poNone &&
                    p->CloudSettings().Invoicer();
         },
         true},
        {"activity",
         [](TRoot& root, TForm&, const QString&) {
             root.Projects()
                 .GetByName(QStringLiteral("Website redesign"))
                 ->Activities()
                 .InsertActivity(QStringLiteral("Model activity"), Now() - 0.1, 1.0 / 24);
         },
         [](TRoot& root) {
             return ActivityOf(root, QStringLiteral("Website redesign"),
                               QStringLiteral("Model activity")) != nullptr;
         },
         true},
        // Its values set alone, as an import or a sync might, with no mark of the activity.
        {"activity values",
         [](TRoot& root, TForm&, const QString&) {
             THourvaneActivity* a = ActivityOf(root, QStringLiteral("Website redesign"),
                                               QStringLiteral("Model activity"));
             a->SetPrice(123.5);
             a->SetKey(QStringLiteral("model-key"));
         },
         [](TRoot& root) {
             const THourvaneActivity* a = ActivityOf(root, QStringLiteral("Website redesign"),
                                                     QStringLiteral("Model activity"));
             return a && a->Price() == 123.5 && a->Key() == QStringLiteral("model-key");
         },
         true},
        {"task added",
         [](TRoot& root, TForm&, const QString&) {
             root.Tasks().Add(QStringLiteral("Model task"));
         },
         [](TRoot& root) { return root.Tasks().GetByName(QStringLiteral("Model task")); }, true},
        {"task edited",
         [](TRoot& root, TForm&, const QString&) {
             THourvaneTask* task = root.Tasks().GetByName(QStringLiteral("Model task"));
             task->SetPrice(77);
             task->SetVAT(0.25);
         },
         [](TRoot& root) {
             const THourvaneTask* task = root.Tasks().GetByName(QStringLiteral("Model task"));
             return task && task->Price() == 77 && task->VAT() == 0.25;
         },
         true},
        {"status added",
         [](TRoot& root, TForm&, const QString&) {
             root.Statuses().Add(QStringLiteral("Model status"));
         },
         [](TRoot& root) { return root.Statuses().GetByName(QStringLiteral("Model status")); },
         true},
        {"status edited",
         [](TRoot& root, TForm&, const QString&) {
             root.Statuses().GetByName(QStringLiteral("Model status"))->SetStatusType(ptsClosed);
         },
         [](TRoot& root) {
             return root.Statuses().GetStatusType(QStringLiteral("Model status")) == ptsClosed;
         },
         true},
        {"client added",
         [](TRoot& root, TForm&, const QString&) {
             root.Clients().AddNew()->SetName(QStringLiteral("Model client"));
         },
         [](TRoot& root) { return ClientOf(root, QStringLiteral("Model client")); }, true},
        {"client edited",
         [](TRoot& root, TForm&, const QString&) {
             ClientOf(root, QStringLiteral("Model client"))
                 ->SetTaxNumber(QStringLiteral("NL-MODEL"));
         },
         [](TRoot& root) {
             const THourvaneClient* client = ClientOf(root, QStringLiteral("Model client"));
             return client && client->TaxNumber() == QStringLiteral("NL-MODEL");
         },
         true},
        {"client display",
         [](TRoot& root, TForm&, const QString&) { root.Clients().SetDisplayMode(cdmContactName); },
         [](TRoot& root) { return root.Clients().DisplayMode() == cdmContactName; }, true},
        {"invoice added",
         [](TRoot& root, TForm&, const QString&) {
             root.Invoices().AddNew(QStringLiteral("MODEL-1"));
         },
         [](TRoot& root) { return InvoiceOf(root, QStringLiteral("MODEL-1")); }, true},
        {"invoice edited",
         [](TRoot& root, TForm&, const QString&) {
             THourvaneInvoice* invoice = InvoiceOf(root, QStringLiteral("MODEL-1"));
             invoice->SetDescription(QStringLiteral("Model invoice"));
             invoice->SetPurchaseOrder(QStringLiteral("PO-MODEL"));
         },
         [](TRoot& root) {
             const THourvaneInvoice* invoice = InvoiceOf(root, QStringLiteral("MODEL-1"));
             return invoice && invoice->Description() == QStringLiteral("Model invoice") &&
                    invoice->PurchaseOrder() == QStringLiteral("PO-MODEL");
         },
         true},
        {"invoice line added",
         [](TRoot& root, TForm&, const QString&) {
             InvoiceOf(root, QStringLiteral("MODEL-1"))->Items().Add();
         },
         [](TRoot& root) {
             const THourvaneInvoice* invoice = InvoiceOf(root, QStringLiteral("MODEL-1"));
             return invoice && invoice->Items().Count() == 1;
         },
         true},
        {"invoice line edited",
         [](TRoot& root, TForm&, const QString&) {
             THourvaneInvoiceItem* line = InvoiceOf(root, QStringLiteral("MODEL-1"))->Items()[0];
             line->SetDescription(QStringLiteral("Model line"));
             line->SetPrice(12.5);
         },
         [](TRoot& root) {
             const THourvaneInvoice* invoice = InvoiceOf(root, QStringLiteral("MODEL-1"));
             return invoice && invoice->Items().Count() == 1 &&
                    invoice->Items()[0]->Description() == QStringLiteral("Model line") &&
                    invoice->Items()[0]->Price() == 12.5;
         },
         true},
        {"invoice data",
         [](TRoot& root, TForm&, const QString&) {
             root.Invoices().SetCompany(QStringLiteral("Model company"));
             root.Invoices().SetPaymentInformation(QStringLiteral("IBAN MODEL"));
         },
         [](TRoot& root) {
             return root.Invoices().Company() == QStringLiteral("Model company") &&
                    root.Invoices().PaymentInformation() == QStringLiteral("IBAN MODEL");
         },
         true},
        {"report setting added",
         [](TRoot& root, TForm&, const QString&) {
             root.ReportConfigs().Add()->SetName(QStringLiteral("Model report"));
         },
         [](TRoot& root) { return root.ReportConfigs().GetByName(QStringLiteral("Model report")); },
         true},
        {"report setting written",
         [](TRoot& root, TForm&, const QString&) {
             TTreeFilerNode data;
             data.WriteString(QStringLiteral("Period"), QStringLiteral("7"));
             root.ReportConfigs().GetByName(QStringLiteral("Model report"))->SetData(data);
         },
         [](TRoot& root) {
             const THourvaneReportConfig* config =
                 root.ReportConfigs().GetByName(QStringLiteral("Model report"));
             const TTreeFilerNode* period =
                 config ? config->Data().FindNode(QStringLiteral("Period")) : nullptr;
             return period && period->AsString() == QStringLiteral("7");
         },
         true},
        {"option", [](TRoot& root, TForm&, const QString&) { root.SetReminderInterval(33); },
         [](TRoot& root) { return root.ReminderInterval() == 33; }, true},
    };
    return kinds;
}

// The program as a user starts it, without a notification area.
std::unique_ptr<THourvaneMainForm> StartWindow(std::shared_ptr<TDataFileOps> ops = nullptr)
{
    THourvaneMainFormServices services;
    services.TrayIcon = [] { return std::make_unique<TRecordingTrayIcon>(false); };
    services.DataFileOps = std::move(ops);
    return std::make_unique<THourvaneMainForm>(*GetHourvane(), std::move(services));
}

QWidget* NamedWidget(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = top->findChild<QWidget*>(name); found && found->isVisible())
            return found;
    return nullptr;
}

// The child's lines to the parent stand out from the test program's own output.
const QString Mark = QStringLiteral("@@ ");

void Say(const QString& line)
{
    std::cout << qPrintable(Mark + line) << std::endl;
}

// Waits for the program until it is killed; ends the child's run on its own only when the
// parent has gone.
[[noreturn]] void AwaitTheKill()
{
    for (int waited = 0; waited < 600; ++waited)
        QTest::qWait(100);
    std::_Exit(3);
}

// A data file of a run that crashed two hours ago with "Quarterly report" running; the idle
// question asks after ten minutes away.
bool WriteCrashedRun(const QString& dataFile)
{
    TFakeClock clock(Now() - 2.0 / 24);
    TScopedClock scoped(clock);
    return hvtest::WriteChangedShellFixture(dataFile, false, [](THourvane& root) {
        root.SetIdleReminderTimeOut(10);
        // Loaded, the running activity waits parked: saved running again, as the crashed run
        // left it.
        root.SetActiveActivity(root.SleepActivity());
    });
}

// The shell fixture with a project of Rows activities, and the standard report layout
// beside the program of Base.
constexpr int LongReportRows = 30000;
bool WriteLongReportRun(const QString& dataFile, const QString& base)
{
    const bool saved = hvtest::WriteChangedShellFixture(dataFile, true, [](THourvane& root) {
        THourvaneProject* project = root.Projects().GetByName(QStringLiteral("Quarterly report"));
        const double start = EncodeDate(2024, 1, 1) + 8.0 / 24;
        for (int i = 0; i < LongReportRows; ++i) {
            THourvaneActivity* a = project->Activities().Add(true);
            a->SetStartTime(start + i * 0.25);
            a->SetDuration(1.0 / 24);
            a->SetDescription(QStringLiteral("Row %1").arg(i));
        }
    });
    const QString templates = base + QStringLiteral("/Templates/");
    QDir().mkpath(templates);
    QFile::remove(templates + QStringLiteral("reportStandard.so"));
    return saved && QFile::copy(QStringLiteral(HV_BUILD_DIR "/app/Templates/reportStandard.so"),
                                templates + QStringLiteral("reportStandard.so"));
}

// The running activity a data file holds, by its project's name; empty when none.
QString RunningIn(const QString& dataFile)
{
    DestroyHourvane();
    TTreeFilerNode document;
    EXPECT_TRUE(LoadHourvaneData(*GetHourvane(), dataFile, document));
    const THourvaneActivity* parked = GetHourvane()->SleepActivity();
    const QString name = parked ? parked->Project()->Name() : QString();
    DestroyHourvane();
    return name;
}

class KilledRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QByteArray childCase = qgetenv(CaseVariable);
        ChildCase = QString::fromLatin1(childCase);
        Base = ChildCase.isEmpty() ? Dir.path() : qEnvironmentVariable(FolderVariable);
        ASSERT_FALSE(Base.isEmpty());
        Folder = std::make_unique<hvtest::TScopedProgramFolder>(Base);
        DataFile = Folder->DataFolder() + QStringLiteral("/HourvaneData.xml");
        TMessageBox::SetNextAnswers({});
    }
    void TearDown() override
    {
        if (Child.state() != QProcess::NotRunning) {
            Child.kill();
            Child.waitForFinished(5000);
        }
        DestroyHourvane();
    }

    void StartChild(const char* childCase, bool failingDisk = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(CaseVariable, QString::fromLatin1(childCase));
        if (failingDisk)
            environment.insert(FailingDiskVariable, QStringLiteral("1"));
        environment.insert(FolderVariable, Dir.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        Child.setProcessEnvironment(environment);
        Child.setProcessChannelMode(QProcess::SeparateChannels);
        Child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=KilledRun.Child")});
        ASSERT_TRUE(Child.waitForStarted(10000));
    }
    // The child's next line to the parent; empty when it said nothing within the time.
    QString NextLine(int milliseconds = 60000)
    {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            while (Child.canReadLine()) {
                const QString line = QString::fromLocal8Bit(Child.readLine()).trimmed();
                if (line.startsWith(Mark))
                    return line.mid(Mark.size());
            }
            if (waited.elapsed() > milliseconds || Child.state() == QProcess::NotRunning)
                return QString();
            Child.waitForReadyRead(200);
        }
    }
    void KillChild()
    {
        ::kill(static_cast<pid_t>(Child.processId()), SIGKILL);
        ASSERT_TRUE(Child.waitForFinished(10000));
        EXPECT_EQ(Child.exitStatus(), QProcess::CrashExit) << "killed, not ended";
    }

    QTemporaryDir Dir;
    // The folder of the parent's files, the child's too.
    QString Base;
    std::unique_ptr<hvtest::TScopedProgramFolder> Folder;
    QString DataFile;
    // Runs the kinds in a child (ChildCase), waits for each on disk, kills the child and
    // finds every lasting one in the file the next start reads.
    void ExpectEachOnDisk(const char* childCase, const std::vector<TChangeKind>& kinds)
    {
        ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
        StartChild(childCase);
        for (size_t i = 0; i < kinds.size(); ++i) {
            SCOPED_TRACE(kinds[i].Name);
            ASSERT_EQ(NextLine().toStdString(), "did " + std::to_string(i))
                << Child.readAll().toStdString();
            // Within 5 s by the rule; the margin is for a loaded machine, far below the hour
            // of the periodic save.
            const bool onDisk = QTest::qWaitFor(
                [&] {
                    DestroyHourvane();
                    TTreeFilerNode document;
                    return LoadHourvaneData(*GetHourvane(), DataFile, document) &&
                           kinds[i].Done(*GetHourvane());
                },
                20000);
            EXPECT_TRUE(onDisk) << kinds[i].Name << " is not on disk";
            hvtest::WriteFileBytes(Dir.filePath(QStringLiteral("next-%1").arg(i)), "");
        }
        KillChild();
        DestroyHourvane();
        TTreeFilerNode document;
        ASSERT_TRUE(LoadHourvaneData(*GetHourvane(), DataFile, document));
        for (const TChangeKind& kind : kinds) {
            if (kind.Lasting) {
                EXPECT_TRUE(kind.Done(*GetHourvane())) << kind.Name;
            }
        }
    }

    QString ChildCase;
    QProcess Child;
};

// The child's side of the tests below: told by the environment which, killed by the parent.
TEST_F(KilledRun, Child)
{
    if (ChildCase.isEmpty())
        GTEST_SKIP() << "the child run of the tests below";
    if (ChildCase == QStringLiteral("resume No")) {
        InstallHourvanePopup();
        std::unique_ptr<THourvaneMainForm> form = StartWindow();
        // The start-up step finds the activity the crashed run left and asks in the popup.
        QWidget* no = nullptr;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return (no = NamedWidget(QStringLiteral("fNo"))); }, 30000));
        ASSERT_NE(GetHourvane()->SleepActivity(), nullptr);
        QTest::mouseClick(no, Qt::LeftButton);
        ASSERT_TRUE(
            QTest::qWaitFor([] { return GetHourvane()->SleepActivity() == nullptr; }, 10000));
        Say(QStringLiteral("answered No"));
        AwaitTheKill();
    }
    if (ChildCase == QStringLiteral("unsaved at SIGTERM")) {
        // The program's own end: SIGTERM through the session watch to the one terminate path.
        THourvaneSessionWatch watch(QDBusConnection::connectToBus(QString(), "hv-none"));
        ASSERT_TRUE(watch.InstallSignalHandlers());
        std::shared_ptr<hvtest::TFailingOps> ops;
        if (qEnvironmentVariableIsSet(FailingDiskVariable)) {
            ops = std::make_shared<hvtest::TFailingOps>();
            ops->ReadOnly = true;
            ops->ReadOnlyFolder = Folder->DataFolder();
        }
        std::unique_ptr<THourvaneMainForm> form = StartWindow(ops);
        THourvaneMainForm* window = form.get();
        QObject::connect(&watch, &THourvaneSessionWatch::TerminateRequested, window,
                         [window] { window->ApplicationOnTerminate(window); });
        THourvaneProject* project =
            GetHourvane()->Projects().GetByName(QStringLiteral("Website redesign"));
        project->Activities().InsertActivity(QStringLiteral("Unsaved one"), Now() - 0.2, 1.0 / 24);
        project->Activities().InsertActivity(QStringLiteral("Unsaved two"), Now() - 0.1, 1.0 / 48);
        Say(QStringLiteral("added"));
        ASSERT_TRUE(QTest::qWaitFor([window] { return window->Terminating(); }, 60000));
        Say(QStringLiteral("ended"));
        return;
    }
    if (ChildCase == QStringLiteral("print SIGTERM")) {
        // The termination signals as the program's entry takes them.
        THourvaneSessionWatch watch;
        ASSERT_TRUE(watch.InstallSignalHandlers());
        std::unique_ptr<THourvaneMainForm> form = StartWindow();
        THourvaneMainForm* window = form.get();
        QObject::connect(&watch, &THourvaneSessionWatch::TerminateRequested, window,
                         [window] { window->ApplicationOnTerminate(window); });
        form->show();
        form->SetPageType(pptReport);
        auto* page = form->findChild<TReportFrame*>();
        ASSERT_NE(page, nullptr);
        TReportSettingsState state = page->CurrentState();
        for (TReportCheckEntry& project : state.Projects)
            project.Checked = true;
        state.Overviews = false;
        state.Details = true;
        state.PeriodType = 0;
        page->ApplyState(state);
        page->BuildReports();
        ASSERT_GT(page->Document().Count(), 0);
        // A change the print must not lose.
        GetHourvane()
            ->Projects()
            .GetByName(QStringLiteral("Website redesign"))
            ->SetDescription(QStringLiteral("Before the print"));
        Say(QStringLiteral("printing"));
        QTimer::singleShot(0, page, [page] {
            page->Print();
            // The preview's pages follow once the layout has read the data on its thread.
            Say(QStringLiteral("reading"));
        });
        const int code = QApplication::exec();
        const auto* preview = form->findChild<TPrintPreviewFrame*>();
        Say(QStringLiteral("ended %1 %2")
                .arg(code)
                .arg(!preview || !preview->isVisible() ? QStringLiteral("no preview")
                     : preview->Rendering()            ? QStringLiteral("while rendering")
                                                       : QStringLiteral("rendered")));
        // As the program's entry ends: the window goes, then the process, without the static
        // destructors a layout still reading could need.
        form.reset();
        Say(TemplateRendering() ? QStringLiteral("window gone, the layout still reading")
                                : QStringLiteral("window gone, no layout at work"));
        std::_Exit(code);
    }
    std::unique_ptr<THourvaneMainForm> form = StartWindow();
    const std::vector<TChangeKind>& kinds =
        ChildCase == QStringLiteral("model changes") ? ModelChangeKinds() : ChangeKinds();
    for (size_t i = 0; i < kinds.size(); ++i) {
        kinds[i].Do(*GetHourvane(), *form, Base);
        Say(QStringLiteral("did %1").arg(i));
        // The next change once the parent has seen this one on disk.
        const QString next = Base + QStringLiteral("/next-%1").arg(i);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(next); }, 60000));
    }
    AwaitTheKill();
}

// "No" to the resume question a start asks after a crash is on disk at once: killed three
// seconds later, the program left the activity stopped, and the next start asks nothing.
TEST_F(KilledRun, TheResumeQuestionsNoAtStartIsSaved)
{
    ASSERT_TRUE(WriteCrashedRun(DataFile));
    ASSERT_EQ(RunningIn(DataFile), QStringLiteral("Quarterly report"));
    StartChild("resume No");
    ASSERT_EQ(NextLine(), QStringLiteral("answered No"))
        << Child.readAllStandardError().toStdString();
    QTest::qWait(3000);
    KillChild();
    EXPECT_EQ(RunningIn(DataFile), QString()) << "the answer was not saved";

    InstallHourvanePopup();
    std::unique_ptr<THourvaneMainForm> next = StartWindow();
    QTest::qWait(500);
    EXPECT_EQ(GetHourvane()->SleepActivity(), nullptr);
    EXPECT_EQ(GetHourvane()->ActiveActivity(), nullptr);
    EXPECT_EQ(NamedWidget(QStringLiteral("fNo")), nullptr) << "the question came back";
    next.reset();
    DestroyHourvane();
    SetHourvanePopupFactory(nullptr);
}

// SIGTERM (the session's end) while the data folder takes no writes: no one can be asked, so
// the final save keeps a copy in a folder that takes it, and the next start says where it is
// and loads it.
TEST_F(KilledRun, ChangesTheDataFolderDidNotTakeAtSIGTERMAreOfferedAtTheNextStart)
{
    ASSERT_TRUE(hvtest::WriteShellFixture(DataFile, false));
    const QByteArray before = hvtest::ReadFileBytes(DataFile);
    auto readOnly = std::make_unique<hvtest::TReadOnlyFolder>(Folder->DataFolder());
    std::cout << "[ NOTE ] the data folder is read-only through " << readOnly->How() << "\n";
    StartChild("unsaved at SIGTERM", !readOnly->Real());
    ASSERT_EQ(NextLine(), QStringLiteral("added")) << Child.readAllStandardError().toStdString();
    // Past the change's own quick save, so that the final save is one more that fails.
    QTest::qWait(3000);
    ::kill(static_cast<pid_t>(Child.processId()), SIGTERM);
    EXPECT_EQ(NextLine(), QStringLiteral("ended")) << Child.readAllStandardError().toStdString();
    ASSERT_TRUE(Child.waitForFinished(30000));
    EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit);
    readOnly.reset();
    EXPECT_EQ(hvtest::ReadFileBytes(DataFile), before);
    const QString copy = Base + QStringLiteral("/Unsaved/HourvaneData-unsaved.xml");
    const QByteArray kept = hvtest::ReadFileBytes(copy);
    EXPECT_TRUE(kept.contains("Unsaved one") && kept.contains("Unsaved two"))
        << "no copy of the changes at " << copy.toStdString();

    // The next start tells where the changes are and loads them; the data file then has them.
    TMessageBox::SetNextAnswers({TMessageBox::Yes});
    std::unique_ptr<THourvaneMainForm> next = StartWindow();
    ASSERT_EQ(TMessageBox::Shown().size(), 1u) << "the next start said nothing of the changes";
    const QString told = TMessageBox::Shown()[0].Text;
    EXPECT_TRUE(told.startsWith(QStringLiteral("Hourvane could not save your changes in \"%1\" "
                                               "and kept them in \"%2\"")
                                    .arg(DataFile, copy)))
        << told.toStdString();
    EXPECT_NE(ActivityOf(*GetHourvane(), QStringLiteral("Website redesign"),
                         QStringLiteral("Unsaved one")),
              nullptr);
    EXPECT_NE(ActivityOf(*GetHourvane(), QStringLiteral("Website redesign"),
                         QStringLiteral("Unsaved two")),
              nullptr);
    const QByteArray saved = hvtest::ReadFileBytes(DataFile);
    EXPECT_TRUE(saved.contains("Unsaved one") && saved.contains("Unsaved two"));
    EXPECT_FALSE(QFile::exists(copy)) << "the copy outlived the data file that holds it";
    next.reset();
    TMessageBox::EndScript();
}

// Every kind of change the screens make is on disk within seconds, in a process that is then
// killed: the next start has them all.
TEST_F(KilledRun, EveryKindOfChangeIsOnDiskWithinSeconds)
{
    ExpectEachOnDisk("changes", ChangeKinds());
}

// The same for every kind of stored change made through the model's operations alone, with no
// screen involved: the model tells each, and the quick save hears it.
TEST_F(KilledRun, EveryKindOfChangeThroughTheModelAloneIsOnDiskWithinSeconds)
{
    ExpectEachOnDisk("model changes", ModelChangeKinds());
}

// SIGTERM while the print preview of a report of many rows is being made: the program saves
// and ends within seconds, as it does from an idle window. Neither the signal nor the end
// waits for the layout's reading of the data, which cannot be stopped.
TEST_F(KilledRun, SigtermDuringALongPrintPreviewSavesAndEnds)
{
    ASSERT_TRUE(WriteLongReportRun(DataFile, Base));
    StartChild("print SIGTERM");
    ASSERT_EQ(NextLine(300000), QStringLiteral("printing"))
        << Child.readAllStandardError().toStdString();
    ASSERT_EQ(NextLine(300000), QStringLiteral("reading"))
        << Child.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(Child.processId()), SIGTERM);
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    // Seconds by the rule, to the process's end. The end's own work is the final save of the
    // 100,000 rows and the window's close: about 2 s under the sanitizers on an idle machine,
    // 4-5 s on two CPUs each shared with another busy process; 20 s keeps a margin for a
    // slower machine busy with other tests. The layout's reading, which the end must not wait
    // for, takes from 5 s on a fast idle machine to over 30 s on two busy CPUs, so the time
    // alone does not tell everywhere: the layout must still be reading once the window is gone.
    constexpr qint64 EndMs = 20000;
    const QString said = NextLine(EndMs);
    EXPECT_EQ(said, QStringLiteral("ended 0 while rendering"))
        << "no end within 20 s of SIGTERM, or not during the preview's making";
    EXPECT_EQ(NextLine(static_cast<int>(std::max<qint64>(1, EndMs - sinceSignal.elapsed()))),
              QStringLiteral("window gone, the layout still reading"))
        << "the window's close waited for the layout's reading";
    // Already finished, waitForFinished says false.
    const auto finished = [this](qint64 ms) {
        return Child.state() == QProcess::NotRunning ||
               Child.waitForFinished(static_cast<int>(std::max<qint64>(1, ms)));
    };
    const bool ended = finished(EndMs - sinceSignal.elapsed());
    EXPECT_TRUE(ended) << "the process ran on " << sinceSignal.elapsed()
                       << " ms after SIGTERM: it waited for the layout's reading";
    ASSERT_TRUE(ended || finished(120000));
    std::cout << "[ NOTE ] the process ended " << sinceSignal.elapsed() << " ms after SIGTERM\n";
    EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Child.exitCode(), 0);
    DestroyHourvane();
    TTreeFilerNode document;
    ASSERT_TRUE(LoadHourvaneData(*GetHourvane(), DataFile, document));
    const THourvaneProject* project =
        GetHourvane()->Projects().GetByName(QStringLiteral("Website redesign"));
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->Description(), QStringLiteral("Before the print"));
}

} // namespace
