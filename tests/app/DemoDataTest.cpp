// The data file of `make demo`: written where the given program looks, loadable, the same for
// the same count and moment, with every state the activity table draws, and never into the
// folder of an installed program.

#include "TestSupport.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFiler.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <set>
#include <string>

namespace {

// The tests start the generator named by HV_DEMO_DATA as a process of its own and judge it by its
// exit code, its two output streams and the file it leaves. RunGenerator passes any argument list
// on, while Generate fills in a program path in a temporary folder, the count and this fixed
// moment. One test loads the file into the process-wide root and walks the model under a fake
// clock, so it destroys the root before and after. The others compare files byte by byte and check
// that refused runs name their reason and write nothing.
constexpr double DemoNow = 46000.6; // 9 December 2025, 14:24

// ExitCode stays -1 when the process did not start or finish. That also counts as "not 0", so the
// refusal cases look for their reason in Errors as well.
struct TRun
{
    int ExitCode = -1;
    QString Output;
    QString Errors;
};

// Waits two minutes at most (120000 ms) and then returns the untouched TRun; the QProcess
// destructor kills a process that still runs. Output is trimmed because it is compared whole with
// a path, Errors is only searched.
TRun RunGenerator(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(HV_DEMO_DATA), args);
    TRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.ExitCode = process.exitCode();
    run.Output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.Errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The program path is just a name in the folder, no such file is made. The moment goes over as
// 46000.600000; six decimals of a day are finer than a tenth of a second.
TRun Generate(const QString& folder, int count)
{
    return RunGenerator({"--program", folder + "/hourvane", "--count", QString::number(count),
                         "--now", QString::number(DemoNow, 'f', 6)});
}

TEST(DemoData, LoadsBackWithEveryKindOfRow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int count = 3000;
    const TRun run = Generate(dir.path(), count);
    ASSERT_EQ(run.ExitCode, 0) << qPrintable(run.Errors);
    // Where a program beside it that is not installed reads its data.
    EXPECT_EQ(run.Output, dir.filePath("Data/HourvaneData.xml"));

    // 1.0 / 1440 of a day is one minute, so the file is loaded at 14:25, just after the moment it
    // was made for.
    TFakeClock clock(DemoNow + 1.0 / 1440);
    const TScopedClock scope(clock);
    DestroyHourvane();
    THourvane& root = *GetHourvane();
    TTreeFilerNode document;
    QString error;
    ASSERT_TRUE(LoadHourvaneData(root, run.Output, document, &error)) << qPrintable(error);

    const THourvaneProject* big = root.Projects().GetByName("Website relaunch");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->Activities().Count(), count);
    // A local project's running activity comes back parked, for the wake to go on with it.
    ASSERT_NE(root.SleepActivity(), nullptr);
    EXPECT_EQ(root.SleepActivity()->Project(), big);
    EXPECT_EQ(root.IdleReminderTimeOut(), 0);

    // A closed activity counts as "closed" and nothing else, so the other seven kinds must be
    // found among open ones. One open activity may add several kinds.
    std::set<std::string> kinds;
    for (int i = 0; i < big->Activities().Count(); ++i) {
        const THourvaneActivity& a = *big->Activities().GetActivity(i);
        if (a.StatusType() == ptsClosed) {
            kinds.insert("closed");
            continue;
        }
        if (a.TaskType() == ttBudget)
            kinds.insert("budget");
        if (a.TaskType() == ttFixPrice)
            kinds.insert("fixed price");
        // Times are in days: a start of 45990.0 and an end of 45991.5 differ by 1.5 and count.
        // Budget rows are left out.
        if (a.TaskType() != ttBudget && a.StoredEndTime() - a.StartTime() > 1)
            kinds.insert("over a day");
        if (a.StoredEndTime() < a.StartTime())
            kinds.insert("end before start");
        // 730 days are two years of 365, so the start must lie before 45270.6.
        if (a.StartTime() < DemoNow - 730)
            kinds.insert("older than two years, open");
        if (!a.InvoiceNumber().isEmpty())
            kinds.insert("invoiced");
        if (a.Status() == QLatin1String("In review"))
            kinds.insert("own open status");
    }
    const std::set<std::string> expected = {"closed",           "budget",
                                            "fixed price",      "over a day",
                                            "end before start", "older than two years, open",
                                            "invoiced",         "own open status"};
    EXPECT_EQ(kinds, expected);

    std::set<THourvaneUserType> roles;
    bool pricesHidden = false, pricesFixed = false, users = false, ownTasks = false,
         archived = false;
    for (int i = 0; i < root.Projects().Count(); ++i) {
        const THourvaneProject& p = *root.Projects().GetProject(i);
        roles.insert(p.UserType());
        // Cloud() comes first in each condition, so the cloud settings are asked of cloud projects
        // alone; the loop below passes over local projects in the same way.
        pricesHidden |= p.Cloud() && p.CloudSettings().PriceOption() == poNone;
        pricesFixed |= p.Cloud() && p.CloudSettings().PriceUsage() == puReadonly;
        ownTasks |= p.HasProjectTasks();
        archived |= p.Archived();
        for (int k = 0; p.Cloud() && k < p.Activities().Count(); ++k)
            users |= !p.Activities().GetActivity(k)->UserName().isEmpty();
    }
    // The sets must be equal, so a further role fails too. The parentheses keep the commas in the
    // braces from splitting the macro's arguments.
    EXPECT_EQ(roles, (std::set<THourvaneUserType>{utOwner, utReadWrite, utReadOnly, utPersonal}));
    EXPECT_TRUE(pricesHidden && pricesFixed && users && ownTasks && archived);

    EXPECT_GE(root.Clients().Count(), 3);
    EXPECT_TRUE(root.Invoices().Use());
    EXPECT_EQ(root.Invoices().Count(), 5);
    bool vat = false, rates = false;
    for (int i = 0; i < root.Tasks().Count(); ++i) {
        vat |= root.Tasks().GetTask(i)->VAT() > 0;
        rates |= root.Tasks().GetTask(i)->Price() > 0;
    }
    EXPECT_TRUE(vat && rates);
    EXPECT_NE(root.Statuses().GetByName("Billed"), nullptr);
    DestroyHourvane();
}

TEST(DemoData, TheSameCountGivesTheSameFile)
{
    // Each run gets its own folder, because the generator refuses to write where a data file
    // exists.
    QTemporaryDir first, second, other;
    ASSERT_TRUE(first.isValid() && second.isValid() && other.isValid());
    ASSERT_EQ(Generate(first.path(), 500).ExitCode, 0);
    ASSERT_EQ(Generate(second.path(), 500).ExitCode, 0);
    ASSERT_EQ(Generate(other.path(), 501).ExitCode, 0);
    const QByteArray bytes = hvtest::ReadFileBytes(first.filePath("Data/HourvaneData.xml"));
    // ReadFileBytes gives an empty array for a file it cannot read, and two of those would compare
    // equal.
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes, hvtest::ReadFileBytes(second.filePath("Data/HourvaneData.xml")));
    // A generator that ignored the count would pass the comparison above, but not this one.
    EXPECT_NE(bytes, hvtest::ReadFileBytes(other.filePath("Data/HourvaneData.xml")));
}

TEST(DemoData, RefusesInstalledProgramsExistingDataAndBadCounts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct TCase
    {
        const char* Name;
        QStringList Args;
        const char* Reason;
    };
    const QString program = dir.filePath("hourvane");
    const TCase cases[] = {
        {"installed", {"--program", "/usr/bin/hourvane", "--count", "10"}, "counts as installed"},
        {"no count", {"--program", program}, "--count must lie"},
        {"count not a number", {"--program", program, "--count", "many"}, "needs a value"},
        {"count 0", {"--program", program, "--count", "0"}, "--count must lie"},
        {"no program", {"--count", "10"}, "--program names"},
        {"unknown option", {"--program", program, "--count", "10", "--fast"}, "unknown argument"},
    };
    for (const TCase& c : cases) {
        const TRun run = RunGenerator(c.Args);
        EXPECT_NE(run.ExitCode, 0) << c.Name;
        EXPECT_TRUE(run.Errors.contains(QLatin1String(c.Reason)))
            << c.Name << ": " << qPrintable(run.Errors);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Data/HourvaneData.xml")));
    // A second run never writes over a data file, the demo's or anybody's.
    ASSERT_EQ(Generate(dir.path(), 20).ExitCode, 0);
    const QByteArray before = hvtest::ReadFileBytes(dir.filePath("Data/HourvaneData.xml"));
    // Asks for 30 activities where the file holds 20, so a run that wrote over it would change the
    // bytes compared below.
    const TRun again = Generate(dir.path(), 30);
    EXPECT_NE(again.ExitCode, 0);
    EXPECT_TRUE(again.Errors.contains(QLatin1String("exists already"))) << qPrintable(again.Errors);
    EXPECT_EQ(hvtest::ReadFileBytes(dir.filePath("Data/HourvaneData.xml")), before);
}

} // namespace
