/*
 * Fills a tree with made-up tasks, statuses, projects and activities by writing keys and values
 * straight into its nodes. One generator with a fixed seed feeds all the random values, so the
 * same activity count gives the same tree each time. It is drawn from in program order, so adding,
 * dropping or moving a draw changes what comes after it. The running id and start time carry on
 * from one project to the next.
 */
#include "BenchTreeData.h"

#include "platform/NumberText.h"

#include <random>

namespace {

constexpr int ProjectCount = 50;

const char* const Words[] = {"review",  "meeting", "client", "design",   "fix",    "invoice",
                             "call",    "report",  "layout", "database", "test",   "deploy",
                             "support", "email",   "plan",   "budget",   "update", "notes"};
const char* const Tasks[] = {"Development", "Consulting", "Support",
                             "Travel",      "Design",     "Project management"};
const char* const Users[] = {"anna.keller@example.com", "ben", "Carla Mendes", "d.okafor"};

QString Description(std::mt19937& rng)
{
    // 0 to 15 words, so some descriptions are empty. About one gap in nine is a line break, which
    // gives texts of several lines.
    const int words = static_cast<int>(rng() % 16);
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            text += (rng() % 9 == 0) ? QStringLiteral("\r\n") : QStringLiteral(" ");
        text += QLatin1StringView(Words[rng() % std::size(Words)]);
    }
    return text;
}

} // namespace

void BuildBenchTree(TTreeFilerNode& root, int activities)
{
    std::mt19937 rng(4711);
    root.WriteString(QStringLiteral("User"), QStringLiteral("$5A3F"));
    // This is the id the last activity will get: ids are counted up from the same base before use,
    // so 100 activities take base + 1 to base + 100. The two base values must stay equal.
    root.WriteString(QStringLiteral("Last"), HexId(0x5A3F00000000ULL + activities));
    TTreeFilerNode* tasks = root.Node(QStringLiteral("Tasks"));
    for (int i = 0; i < static_cast<int>(std::size(Tasks)); ++i) {
        TTreeFilerNode* task = tasks->AddUnChecked(QStringLiteral("Task"), i);
        task->WriteString(QStringLiteral("Name"), QLatin1StringView(Tasks[i]));
        task->WriteDouble(QStringLiteral("Price"), 40 + 12.5 * i);
        task->WriteInteger(QStringLiteral("VAT"), 19);
    }
    TTreeFilerNode* statuses = root.Node(QStringLiteral("Status"));
    statuses->AddUnChecked(QStringLiteral("Status"), 0)
        ->WriteString(QStringLiteral("Name"), QStringLiteral("Open"));
    statuses->AddUnChecked(QStringLiteral("Status"), 1)
        ->WriteString(QStringLiteral("Name"), QStringLiteral("Billed"));

    TTreeFilerNode* projects = root.Node(QStringLiteral("Projects"));
    uint64_t id = 0x5A3F00000000ULL;
    double start = 44927.3; // 2023-01-01, morning
    for (int p = 0; p < ProjectCount; ++p) {
        TTreeFilerNode* project = projects->AddUnChecked(QStringLiteral("Project"), p);
        project->WriteString(QStringLiteral("Name"), QStringLiteral("Project %1").arg(p));
        project->WriteString(QStringLiteral("ImageName"), QString());
        project->WriteInteger(QStringLiteral("Color"), static_cast<int32_t>(rng() & 0xFFFFFF));
        project->WriteInteger(QStringLiteral("dbID"), 0);
        // Projects 9, 19, 29, 39 and 49 are archived.
        project->WriteBool(QStringLiteral("Archived"), p % 10 == 9);
        project->WriteDouble(QStringLiteral("LastSyncTime"), 0);
        project->WriteInteger(QStringLiteral("CloudOption"), 0);
        project->WriteString(QStringLiteral("Attributes"), QString());
        project->WriteString(QStringLiteral("Description"), Description(rng));
        TTreeFilerNode* list = project->Node(QStringLiteral("Activities"));
        // The remainder goes to the first projects, so the total is exact: 120 activities give 3
        // to each of the first 20 projects and 2 to the other 30.
        const int count = activities / ProjectCount + (p < activities % ProjectCount ? 1 : 0);
        for (int a = 0; a < count; ++a) {
            TTreeFilerNode* act = list->AddUnChecked(QStringLiteral("Activity"), a);
            const double length = (15 + rng() % 480) / 1440.0;
            // The start moves on by 0 to 599 minutes whatever the length of the entry before,
            // which is 15 to 494 minutes, so entries can overlap.
            start += (rng() % 600) / 1440.0;
            act->WriteString(QStringLiteral("ID"), HexId(++id));
            act->WriteInteger(QStringLiteral("dbID"), 0);
            act->WriteInteger(QStringLiteral("Modified"), static_cast<int32_t>(rng() % 3 == 0));
            act->WriteDouble(QStringLiteral("StartTime"), start);
            act->WriteDouble(QStringLiteral("EndTime"), start + length);
            act->WriteString(QStringLiteral("Description"), Description(rng));
            act->WriteString(QStringLiteral("TaskName"),
                             QLatin1StringView(Tasks[rng() % std::size(Tasks)]));
            // Drawn from the same steps as the task prices, 40 to 102.5, but apart from the task
            // name, so an entry's price need not be its task's.
            act->WriteDouble(QStringLiteral("Price"), 40 + 12.5 * (rng() % 6));
            act->WriteInteger(QStringLiteral("TaskType"), static_cast<int32_t>(rng() % 2));
            act->WriteString(QStringLiteral("Key"), QString());
            // About one entry in four is billed, and this one draw keeps status type, status and
            // invoice number in agreement. The number itself, 100 to 999, is drawn only for billed
            // entries and may repeat.
            const bool billed = rng() % 4 == 0;
            act->WriteInteger(QStringLiteral("StatusType"), billed ? 1 : 0);
            act->WriteString(QStringLiteral("Status"),
                             billed ? QStringLiteral("Billed") : QStringLiteral("Open"));
            act->WriteBool(QStringLiteral("Deleted"), false);
            act->WriteString(QStringLiteral("UserName"),
                             QLatin1StringView(Users[rng() % std::size(Users)]));
            act->WriteString(QStringLiteral("InvoiceNumber"),
                             billed ? QStringLiteral("2023-%1").arg(rng() % 900 + 100) : QString());
        }
    }
}
