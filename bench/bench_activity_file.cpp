// Activity files against the tree document they are made of: a project's own export merged
// back into it against loading that file as a tree, and the export against saving that tree.
// Each runs for seconds: the first pass over 100,000 activities pays for fresh memory.

#include "BenchSupport.h"
#include "core/model/HourvaneActivity.h"
#include "core/model/HourvaneActivityFile.h"
#include "core/model/HourvaneUnit.h"
#include "core/storage/TreeFiler.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

namespace {

// A project of Count activities with the mix a real file has (as the model benchmarks build).
THourvaneProject* MakeProject(THourvane* root, int count)
{
    // The root is shared by all benchmarks here, so its projects and tasks are emptied first.
    // Otherwise a second call would add to what is already there and the project would no longer
    // be the only one.
    root->Projects().Clear();
    root->Tasks().Clear();
    root->Tasks().Add("Work")->SetPrice(59);
    root->Tasks().Add("Travel")->SetPrice(39);
    root->Tasks().Add("Fixed")->SetTaskType(ttFixPrice);
    THourvaneProject* p = root->Projects().Add();
    p->SetUniqueName("Bench");
    const double now = Now();
    const char* tasks[] = {"Work", "Work", "Travel", "Work", "Fixed", "Work", "Work", "Work"};
    for (int i = 0; i < count; ++i) {
        THourvaneActivity* a = p->Activities().Add(true);
        // Oldest first, 0.02 day (28.8 minutes) apart: activity 0 starts count * 0.02 days ago,
        // the last one 0.02 day ago.
        a->SetStartTime(now - (count - i) * 0.02);
        // Minutes turned into days: 15 for activity 0, up to 134 for activity 119, then from 15
        // again. Many therefore overlap the next start.
        a->SetDuration((15 + i % 120) / 1440.0);
        // Of each eight activities six are Work, one is Travel and one is Fixed.
        a->SetTaskName(QString::fromLatin1(tasks[i % 8]));
        a->SetPrice(40 + i % 30);
        a->SetDescription(QStringLiteral("Activity %1 for the customer's project").arg(i));
        if (i % 5 == 0)
            a->SetStatus("Closed");
    }
    return p;
}

// Collects pointers only, so the list is of use no longer than the project keeps these activities.
std::vector<THourvaneActivity*> All(THourvaneProject* p)
{
    std::vector<THourvaneActivity*> all;
    all.reserve(static_cast<size_t>(p->Activities().Count()));
    for (THourvaneActivity* a : p->Activities())
        all.push_back(a);
    return all;
}

// Made on the first call and removed with its files when the program exits.
QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The count is in the name, so the runs of 10,000 and 100,000 don't overwrite each other's file.
QString FileOf(int count)
{
    return Folder().filePath(QStringLiteral("bench-%1.hvan").arg(count));
}

// The project of Count activities in the one root, and its export on disk.
THourvaneProject* ExportedProject(int count)
{
    THourvaneProject* p = MakeProject(GetHourvane(), count);
    // A failed export stops the program, as the benchmarks would otherwise time a file that is
    // absent or incomplete.
    if (!ExportActivities(All(p), FileOf(count)))
        std::abort();
    return p;
}

// Reading and merging are timed together. The project is not rebuilt between passes, so each pass
// merges the same file into what the pass before left.
void BM_ActivityImport(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    THourvaneProject* p = ExportedProject(count);
    for (auto _ : state) {
        THourvaneActivityFile file;
        if (!file.Load(FileOf(count), *p))
            std::abort();
        const TActivityImportResult result = file.MergeInto(*p);
        benchmark::DoNotOptimize(result.Updated);
    }
    state.SetItemsProcessed(state.iterations() * count);
    // Ends the life of the project too, so p must not be used after this.
    DestroyHourvane();
}
BENCHMARK(BM_ActivityImport)->Arg(10000)->Arg(100000)->MinTime(3)->Unit(benchmark::kMillisecond);

// The project is built only to get its file on disk. Each pass makes and destroys a whole tree,
// and both are part of the time.
void BM_ActivityFileTreeLoad(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ExportedProject(count);
    for (auto _ : state) {
        TTreeFilerNode document;
        if (!document.LoadFromXML(FileOf(count), false))
            std::abort();
        benchmark::DoNotOptimize(document.NodeCount());
    }
    state.SetItemsProcessed(state.iterations() * count);
    DestroyHourvane();
}
BENCHMARK(BM_ActivityFileTreeLoad)->Arg(100000)->MinTime(3)->Unit(benchmark::kMillisecond);

// The activities are gathered once before the loop, which leaves just the export in the time. Each
// pass writes to the same name.
void BM_ActivityExport(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    THourvaneProject* p = MakeProject(GetHourvane(), count);
    const std::vector<THourvaneActivity*> all = All(p);
    const QString name = Folder().filePath(QStringLiteral("export.hvan"));
    for (auto _ : state)
        if (!ExportActivities(all, name))
            std::abort();
    state.SetItemsProcessed(state.iterations() * count);
    DestroyHourvane();
}
BENCHMARK(BM_ActivityExport)->Arg(10000)->Arg(100000)->MinTime(3)->Unit(benchmark::kMillisecond);

// The tree comes from an export of the same size, so both ways of saving write the same
// activities. It is loaded before the loop and saved under another name, which leaves the exported
// file as it was.
void BM_ActivityFileTreeSave(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ExportedProject(count);
    TTreeFilerNode document;
    if (!document.LoadFromXML(FileOf(count), false))
        std::abort();
    const QString name = Folder().filePath(QStringLiteral("tree.hvan"));
    for (auto _ : state)
        if (!document.SaveToXML(name, false))
            std::abort();
    state.SetItemsProcessed(state.iterations() * count);
    DestroyHourvane();
}
BENCHMARK(BM_ActivityFileTreeSave)->Arg(100000)->MinTime(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
