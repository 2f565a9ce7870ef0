// The settings page's heavy steps: task prices into every activity, the relocation's verified
// copy of a data folder, and the backups list of a crowded folder; each beside its yardstick.

#include "BenchSupport.h"
#include "app/datafile/MainFormDataFile.h"
#include "app/dialogs/HourvaneQueryPriceChange.h"
#include "app/dialogs/HourvaneRelocateFormUnit.h"
#include "app/pages/settings/BackupRestore.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

// Measures a bulk price change on a generated model, the copying of a data folder and the listing
// of backups in a folder full of other files. Each benchmark builds its model or temporary folder
// before the timed loop. The two folder jobs have a plain Qt counterpart that works on a folder
// built the same way, so the difference between a pair is the cost of the program's own code.
constexpr int ProjectCount = 50;
constexpr int TaskCount = 10;

// Count activities over 50 projects on the global tasks, open, none invoiced.
void MakeModel(THourvane* root, int count)
{
    root->Projects().Clear();
    root->Tasks().Clear();
    for (int t = 0; t < TaskCount; ++t)
        root->Tasks().Add(QStringLiteral("Task %1").arg(t))->SetPrice(50 + t);
    for (int p = 0; p < ProjectCount; ++p) {
        THourvaneProject* project = root->Projects().Add();
        project->SetUniqueName(QStringLiteral("Project %1").arg(p));
        // Activity i goes to project i % 50: project 3 gets 3, 53, 103 and so on. As 50 is a
        // multiple of the 10 tasks, i % 10 is the same throughout a project, so project 3 holds
        // Task 3 only. Changing either constant changes that spread.
        for (int i = p; i < count; i += ProjectCount) {
            THourvaneActivity* a = project->Activities().Add(true);
            a->SetStartTime(Now() - (count - i) * 0.02);
            a->SetDuration(1.0 / 24);
            a->SetTaskName(QStringLiteral("Task %1").arg(i % TaskCount));
            // The same price the task got above, 50 to 59, so the activities start out in step
            // with their tasks.
            a->SetPrice(50 + i % TaskCount);
            a->SetDescription(QStringLiteral("Activity %1").arg(i));
        }
    }
}

// All tasks, all 50 projects; each round half the task prices move, so half the activities
// take a new price.
void BM_PriceChangeAll(benchmark::State& state)
{
    THourvane* root = GetHourvane();
    MakeModel(root, static_cast<int>(state.range(0)));
    std::vector<int64_t> serials;
    for (THourvaneProject* project : root->Projects())
        serials.push_back(project->Serial());
    int round = 0;
    for (auto _ : state) {
        ++round;
        // Tasks 0 to 4 alternate between two prices: task 2 costs 53 in round 1, 52 in round 2,
        // then 53 again. With a fixed price the rounds after the first would find nothing left to
        // change.
        for (int t = 0; t < TaskCount / 2; ++t)
            root->Tasks().Task(t)->SetPrice(50 + t + (round % 2));
        benchmark::DoNotOptimize(ApplyPriceChange(*root, QString(), serials, {"Open"}, true));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    DestroyHourvane();
}
BENCHMARK(BM_PriceChangeAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A data folder: a data file of N activities and four backups of it.
struct TDataFolder
{
    explicit TDataFolder(int activities)
    {
        THourvane* root = GetHourvane();
        MakeModel(root, activities);
        SaveHourvaneData(*root, Dir.filePath("HourvaneData.xml"), false, nullptr);
        // Only the saved file is needed from here on; root must not be used after this.
        DestroyHourvane();
        for (int i = 0; i < 4; ++i)
            QFile::copy(Dir.filePath("HourvaneData.xml"),
                        Dir.filePath(QStringLiteral("HourvaneData_%1.bak").arg(i)));
    }
    QTemporaryDir Dir;
};

void BM_RelocateCopy(benchmark::State& state)
{
    TDataFolder data(static_cast<int>(state.range(0)));
    QTemporaryDir targets;
    const QStringList names = DataFolderFiles(data.Dir.path());
    TDataFileOps ops;
    int run = 0;
    for (auto _ : state) {
        // A new folder name for each round, so no copy meets the files of an earlier one. Removing
        // the target happens with the clock paused.
        const QString target = targets.filePath(QString::number(run++));
        TFolderCopyProgress progress;
        if (CopyDataFolder(data.Dir.path(), target, names, ops, progress) !=
            TFolderCopyResult::fcCopied)
            state.SkipWithError("copy failed");
        state.PauseTiming();
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
}
// Wall-clock time, because waiting for the disk hardly shows in CPU time.
BENCHMARK(BM_RelocateCopy)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: each file copied by QFile and flushed to the disk.
void BM_BaselineCopyFolder(benchmark::State& state)
{
    TDataFolder data(static_cast<int>(state.range(0)));
    QTemporaryDir targets;
    const QStringList names = DataFolderFiles(data.Dir.path());
    int run = 0;
    for (auto _ : state) {
        const QString target = targets.filePath(QString::number(run++));
        // QFile::copy does not create missing folders, so the target has to exist first.
        QDir().mkpath(target);
        for (const QString& name : names) {
            QFile::copy(data.Dir.filePath(name), target + "/" + name);
            // The copy is opened again because fsync needs a descriptor. ReadWrite keeps the
            // contents, where WriteOnly alone would truncate the file just copied.
            QFile copy(target + "/" + name);
            if (copy.open(QIODevice::ReadWrite))
                fsync(copy.handle());
        }
        state.PauseTiming();
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BaselineCopyFolder)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// N backups among 2N files.
struct TCrowdedFolder
{
    explicit TCrowdedFolder(int backups)
    {
        for (int i = 0; i < backups; ++i) {
            // Opening for writing is enough to create an empty file, and the temporary QFile
            // closes it at the end of the statement. An argument of 10000 gives 20000 files.
            QFile(Dir.filePath(QStringLiteral("HourvaneData_%1.bak").arg(i)))
                .open(QIODevice::WriteOnly);
            QFile(Dir.filePath(QStringLiteral("Other_%1.txt").arg(i))).open(QIODevice::WriteOnly);
        }
    }
    QTemporaryDir Dir;
};

void BM_BackupsListFill(benchmark::State& state)
{
    TCrowdedFolder folder(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ListBackups(folder.Dir.path()));
}
BENCHMARK(BM_BackupsListFill)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_BaselineListFolder(benchmark::State& state)
{
    TCrowdedFolder folder(static_cast<int>(state.range(0)));
    // Returns the names of all 2N files, with no selection of the backups among them.
    for (auto _ : state)
        benchmark::DoNotOptimize(QDir(folder.Dir.path()).entryList(QDir::Files));
}
BENCHMARK(BM_BaselineListFolder)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
