// The save road as the user feels it: how long the main thread is busy for one save with its
// backups (the snapshot; the bytes and the files are the worker's), whether the event loop
// keeps running while the worker writes, and how long the program takes from SIGTERM to its
// end with the final save of a large model.

#include "BenchModel.h"
#include "BenchSupport.h"
#include "app/datafile/MainFormDataFile.h"
#include "app/shell/HourvaneMainForm.h"
#include "app/shell/HourvaneSessionWatch.h"
#include "app/shell/ProgramVersion.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "core/services/MervoThreads.h"
#include "platform/AppFolders.h"
#include "platform/ProcessMemory.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

class TNoQuestions final : public IDataFilePrompter
{
public:
    TAnswer AskRecovery(const QString&) override { return paIgnore; }
    TAnswer AskNotFound(const QString&) override { return paIgnore; }
    QString LocateFile(const QString&, const QString&, const QString&) override { return {}; }
    void ShowMessage(const QString&) override {}
    bool AskLoadBackup(const QString&) override { return false; }
};

// A data folder beside the benchmark (saves go through to a real disk) for one benchmark.
class TSaveFolder
{
public:
    explicit TSaveFolder(bool binary)
        : fDir(QCoreApplication::applicationDirPath() + QStringLiteral("/hv-save-XXXXXX")),
          fExecutable(fDir.path() + QStringLiteral("/hourvane"))
    {
        ResetFolderCache();
        ResetStorageFormCache();
        SetBinaryFileMode(binary);
    }
    ~TSaveFolder()
    {
        ResetFolderCache();
        ResetStorageFormCache();
    }
    QString Path() const { return fDir.path(); }

private:
    QTemporaryDir fDir;
    TScopedExecutablePath fExecutable;
};

// The process root with the generated model.
THourvane& Loaded(int activities)
{
    DestroyHourvane();
    THourvane& root = *GetHourvane();
    BuildModel(root, activities);
    root.SetBackupInterval(pbiDay);
    return root;
}

// Saves follow a load: the file is written once and read back as the program starts, then
// saved once so that the backups exist.
void LoadAsAtStart(THourvane& root, TMainFormDataFile& file, bool binary)
{
    if (!SaveHourvaneData(root, THourvane::GetProjectFileName(), binary) ||
        file.LoadAtStart() != TDataFileLoadResult::lrRead || !file.Save(psmSilent))
        std::abort();
}

// The main thread's part of a save with backups: from the request to the worker taking over
// (the snapshot), plus the result handed back. The worker's part runs between, untimed.
void SaveMainThread(benchmark::State& state, bool binary)
{
    const int activities = static_cast<int>(state.range(0));
    const TSaveFolder folder(binary);
    THourvane& root = Loaded(activities);
    TNoQuestions prompter;
    TMainFormDataFile file(root, prompter, QStringLiteral("bench"));
    LoadAsAtStart(root, file, binary);
    TCpuCounter cpu(state);
    for (auto _ : state) {
        QElapsedTimer busy;
        busy.start();
        bool done = false;
        file.RequestSave(psmSilent, TSaveKind::skWithBackups, [&done](bool saved) {
            if (!saved)
                std::abort();
            done = true;
        });
        double seconds = static_cast<double>(busy.nsecsElapsed()) * 1e-9;
        // The worker writes; the result comes back through the event loop.
        while (!done) {
            WorkerThreads().WaitForSignal(TMervoSignal(), 1);
            QElapsedTimer back;
            back.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (done)
                seconds += static_cast<double>(back.nsecsElapsed()) * 1e-9;
        }
        state.SetIterationTime(seconds);
    }
    cpu.Report();
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

void BM_SaveMainThreadXml(benchmark::State& state)
{
    SaveMainThread(state, false);
}

void BM_SaveMainThreadBinary(benchmark::State& state)
{
    SaveMainThread(state, true);
}

// A 10 ms timer on the main thread while the worker writes a save of the model: the largest
// gap between its ticks, and the snapshot the main thread spent before.
void SaveEventLoopGap(benchmark::State& state, bool binary)
{
    const int activities = static_cast<int>(state.range(0));
    const TSaveFolder folder(binary);
    THourvane& root = Loaded(activities);
    TNoQuestions prompter;
    TMainFormDataFile file(root, prompter, QStringLiteral("bench"));
    LoadAsAtStart(root, file, binary);
    double largestGap = 0;
    double snapshot = 0;
    int ticks = 0;
    TCpuCounter cpu(state);
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer since;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            largestGap = std::max(largestGap, static_cast<double>(since.nsecsElapsed()) * 1e-6);
            since.restart();
            ++ticks;
        });
        QElapsedTimer request;
        request.start();
        file.RequestSave(psmSilent, TSaveKind::skWithBackups, [&loop](bool saved) {
            if (!saved)
                std::abort();
            loop.quit();
        });
        snapshot = std::max(snapshot, static_cast<double>(request.nsecsElapsed()) * 1e-6);
        since.start();
        timer.start();
        loop.exec();
        timer.stop();
    }
    cpu.Report();
    state.counters["LargestGapMs"] = largestGap;
    state.counters["SnapshotMs"] = snapshot;
    state.counters["Ticks"] = ticks;
    DestroyHourvane();
}

void BM_SaveEventLoopGapXml(benchmark::State& state)
{
    SaveEventLoopGap(state, false);
}

void BM_SaveEventLoopGapBinary(benchmark::State& state)
{
    SaveEventLoopGap(state, true);
}

// The program's end on SIGTERM with a large model: a child process made as the program makes
// its window (the data file loaded, a timer just started, so its save waits), idle for a
// second, then SIGTERM; timed from the signal to the child's exit, the final save and the
// teardown of the window included (the model, as in the program, goes with the process).
const char ShutdownChildOption[] = "--shutdown-child=";

int ShutdownChild(const QString& folder)
{
    const TScopedExecutablePath executable(folder + QStringLiteral("/hourvane"));
    ResetFolderCache();
    ResetStorageFormCache();
    const QDBusConnection noBus = QDBusConnection::connectToBus(QString(), "hv-none");
    THourvaneSessionWatch session(noBus);
    session.InstallSignalHandlers();
    int exitCode = 0;
    QElapsedTimer sinceSignal;
    double saveMs = 0;
    double cpuAtSignal = 0;
    {
        auto form = std::make_unique<THourvaneMainForm>(*GetHourvane());
        if (form->Terminating())
            return 2;
        // The window as the connection's context: it ends with the window.
        QObject::connect(&session, &THourvaneSessionWatch::TerminateRequested, form.get(),
                         [&form, &sinceSignal, &cpuAtSignal](const QString&) {
                             sinceSignal.start();
                             cpuAtSignal = ProcessCpuMs();
                             form->ApplicationOnTerminate(form.get());
                         });
        QObject::connect(&form->DataFile(), &TMainFormDataFile::Saved, [&] {
            if (sinceSignal.isValid())
                saveMs = static_cast<double>(sinceSignal.nsecsElapsed()) * 1e-6;
        });
        GetHourvane()->Projects().GetProject(1)->SetActive(true);
        // Ready once the start-up's own work (the first paint, the start-up step) is done.
        QTimer::singleShot(1000, [] {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
        });
        exitCode = QApplication::exec();
        WorkerThreads().Shutdown();
    }
    // As the program ends: the model is left to the end of the process.
    // Where the time went, for the parent's counters.
    std::printf("%.1f %.1f %.1f\n", saveMs, static_cast<double>(sinceSignal.nsecsElapsed()) * 1e-6,
                ProcessCpuMs() - cpuAtSignal);
    std::fflush(stdout);
    return exitCode;
}

void BM_ShutdownSave(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    const TSaveFolder folder(false);
    THourvane& root = Loaded(activities);
    // Written by this version, as the program finds its file on every start but the first
    // after an update.
    if (!SaveHourvaneData(
            root, THourvane::GetProjectFileName(), false, [](TTreeFilerNode& document) {
                document.WriteString(QStringLiteral("HVANVersion"), ProgramVersionInfo.BuildNr);
            }))
        std::abort();
    DestroyHourvane();
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray option = ShutdownChildOption + QFile::encodeName(folder.Path());
    double saveMs = 0;
    double teardownMs = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        int ready[2];
        if (::pipe(ready) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        char* argv[] = {const_cast<char*>(program.constData()),
                        const_cast<char*>(option.constData()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        char said[6] = {};
        if (::read(ready[0], said, 6) != 6 || std::memcmp(said, "ready\n", 6) != 0)
            std::abort();
        state.ResumeTiming();
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        state.PauseTiming();
        char figures[64] = {};
        if (::read(ready[0], figures, sizeof figures - 1) > 0) {
            double save = 0;
            double total = 0;
            double cpu = 0;
            if (std::sscanf(figures, "%lf %lf %lf", &save, &total, &cpu) == 3) {
                saveMs += save;
                teardownMs += total - save;
                cpuMs += cpu;
            }
        }
        ::close(ready[0]);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::abort();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * activities);
    // From the signal to the final save on disk, and from there to the end of main.
    state.counters["SaveMs"] = saveMs / static_cast<double>(state.iterations());
    state.counters["TeardownMs"] = teardownMs / static_cast<double>(state.iterations());
    // The child's CPU time over the same span, every thread of it.
    state.counters["CpuMs"] = cpuMs / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_SaveMainThreadXml)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveMainThreadBinary)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveEventLoopGapXml)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveEventLoopGapBinary)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShutdownSave)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // As the program's entry sets its memory up, in the child that plays the program too.
    KeepBigBlocksInProcess();
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], ShutdownChildOption, std::strlen(ShutdownChildOption)) == 0) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication app(argc, argv);
            return ShutdownChild(QFile::decodeName(argv[i] + std::strlen(ShutdownChildOption)));
        }
    }
    // The saves hand their results back through the event loop; the child makes the window.
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
