// The model the data-file benchmarks load and save.

#include "BenchModel.h"

#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneFilter.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneReportConfig.h"
#include "core/model/HourvaneStatus.h"
#include "core/model/HourvaneTask.h"
#include "core/model/HourvaneUnit.h"
#include "platform/DateTimeSerial.h"

#include <QString>

namespace {

const char* const Words[] = {"review", "call",     "design", "fix",   "meeting", "draft",
                             "plan",   "estimate", "deploy", "test",  "write",   "support",
                             "travel", "invoice",  "report", "sketch"};

} // namespace

void BuildModel(THourvane& root, int activities)
{
    root.SetUserHash(0xC0FFEE11);
    root.SetCurrency(QStringLiteral("€"));
    root.SetCloudEmail(QStringLiteral("user@example.com"));
    root.SetCloudPassword(QStringLiteral("secret"));
    const char* const tasks[] = {"Work", "Travel", "Support", "Design", "Setup"};
    for (int i = 0; i < 5; ++i) {
        THourvaneTask* task = root.Tasks().Add(QLatin1String(tasks[i]));
        // Prices run 40, 50, 60, 70, 80. The last task, Setup, is the only one with a fixed price.
        task->SetPrice(40 + 10 * i);
        task->SetVAT(0.19);
        task->SetTaskType(i == 4 ? ttFixPrice : ttStandard);
    }
    root.Statuses().Add(QStringLiteral("In review"));
    root.Statuses().Add(QStringLiteral("Billed"))->SetStatusType(ptsClosed);
    for (int c = 0; c < 3; ++c) {
        THourvaneReportConfig* config = root.ReportConfigs().Add();
        config->SetName(QStringLiteral("Report %1").arg(c));
        config->Data().WriteInteger(QStringLiteral("Period"), c);
    }
    // The division drops the remainder: 1020 activities give 20 for each of the 50 projects, 1000
    // in all, and fewer than 50 give none.
    const int perProject = activities / ProjectCount;
    const double start = EncodeDate(2019, 1, 7) + EncodeTime(8, 0, 0, 0);
    uint32_t seed = 12345;
    // A small generator with a fixed seed, so that each run builds the same model and timings can
    // be compared. The product wraps at 32 bits by design, and the result is taken from the upper
    // bits, 0 to 32767, because the low bits of such a generator repeat quickly.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int p = 0; p < ProjectCount; ++p) {
        THourvaneProject* project = root.Projects().Add();
        project->SetUniqueName(
            QStringLiteral("Project %1 %2").arg(p).arg(QLatin1String(Words[p % 16])));
        project->SetDescriptionField(QStringLiteral("Customer project number %1").arg(p));
        project->SetCategory(QStringLiteral("Category %1").arg(p % 4));
        // Twelve client numbers, 000001 to 000012, are shared out in turn, so several projects
        // have the same client.
        project->SetClientNumber(QStringLiteral("%1").arg(p % 12 + 1, 6, 10, QLatin1Char('0')));
        // Projects 0, 5, 10 and so on are cloud projects, and those divisible by 10 get the price
        // option instead of the invoicer one.
        const bool cloud = p % 5 == 0;
        if (cloud) {
            project->SetdbID(1000 + p);
            project->SetSyncCode(p);
            project->SetLastSyncTime(1733900000 + p);
            project->SetCloudSettings(p % 10 == 0 ? QStringLiteral("PriceOption=1")
                                                  : QStringLiteral("Invoicer=1"));
        }
        if (p % 7 == 0)
            project->ProjectTasks().Add(QStringLiteral("Work"))->SetPrice(95);
        for (int i = 0; i < perProject; ++i) {
            THourvaneActivity* a = project->Activities().Add(true);
            // One number decides all the traits of an entry, so they are linked. Entries that are
            // closed here (multiples of 6) or invoiced (multiples of 8) are even and thus get
            // modified state 0 below.
            const uint32_t r = next();
            // Times are in days: entries lie 18 hours apart, each project is shifted by a further
            // 14.4 minutes, and up to 59 random minutes are added.
            a->SetStartTime(start + i * 0.75 + p * 0.01 + (r % 60) / 1440.0);
            // 15 to 254 minutes, as a fraction of a day.
            a->SetDuration((15 + r % 240) / 1440.0);
            a->SetTaskName(QLatin1String(tasks[r % 5]));
            // Mostly the task's price; now and then an agreed rate or a second fixed price.
            double price = project->Tasks().GetPrice(a->TaskName());
            if (r % 17 == 0)
                price = a->TaskType() == ttFixPrice ? 500 : price + 15;
            a->SetPrice(price);
            QString description =
                QStringLiteral("%1 %2 for %3")
                    .arg(QLatin1String(Words[r % 16]), QLatin1String(Words[(r / 16) % 16]))
                    .arg(i);
            if (r % 9 == 0)
                description += QStringLiteral("\r\nFollow-up: %1 the %2 with the customer")
                                   .arg(QLatin1String(Words[(r / 7) % 16]),
                                        QLatin1String(Words[(r / 3) % 16]));
            a->SetDescription(description);
            // Closed wins where both tests hold: 66 is divisible by 6 and by 11 and becomes
            // Closed.
            if (r % 6 == 0)
                a->SetStatus(QStringLiteral("Closed"));
            else if (r % 11 == 0)
                a->SetStatus(QStringLiteral("In review"));
            if (r % 8 == 0)
                a->SetInvoiceNumber(
                    QStringLiteral("2023-%1").arg(r % 300, 5, 10, QLatin1Char('0')));
            if (cloud) {
                // Each project has its own block of 100000 ids, starting at 1, so ids stay
                // distinct up to 100000 activities per project.
                a->SetdbID(static_cast<int32_t>(p * 100000 + i + 1));
                a->SetUserName(r % 3 == 0 ? QStringLiteral("colleague") : QString());
            }
            if (r % 13 == 0)
                a->SetKey(QStringLiteral("T-%1").arg(r));
            a->SetModifiedState(static_cast<THourvaneActivityModified>(r % 2));
        }
    }
}

int BuildReportRows(const THourvane& root)
{
    // One list takes the activities of each project in turn, so the count covers the whole model.
    THourvaneReportItemList report(ptMonth, 0);
    for (const THourvaneProject* project : root.Projects())
        report.AddActivities(project->Activities());
    return report.Count();
}
