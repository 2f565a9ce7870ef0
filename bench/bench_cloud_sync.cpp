// One synchronisation round over one project's reply of N activities, in memory: the parse
// alone as the yardstick (the JSON tree with every name index the merge reads through), then
// parse, check and apply in full and in changes mode over the same N local activities, the
// first upload of N new activities confirmed by a 0 reply against the compact write of that
// request, the before-step of a round over 50 projects where nothing changed, and the same
// full reply taken by the main window (offscreen) for its selected project: the background
// item's after-step and the window's completion with its one refill of the activity table.

#include "BenchSupport.h"
#include "app/pages/project/ActivityTable.h"
#include "app/pages/project/HourvaneListBox.h"
#include "app/pages/project/ProjectPage.h"
#include "app/shell/HourvaneMainForm.h"
#include "app/shell/MainFormCloud.h"
#include "app/shell/ProgramVersion.h"
#include "cloud/HourvaneCloud.h"
#include "cloud/HourvaneCloudSync.h"
#include "cloud/HourvaneCloudWork.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneFolders.h"
#include "core/model/HourvaneUnit.h"
#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

namespace {

constexpr int32_t ProjectID = 5;

const char* const Words[] = {"review", "call",     "design", "fix",   "meeting", "draft",
                             "plan",   "estimate", "deploy", "test",  "write",   "support",
                             "travel", "invoice",  "report", "sketch"};

// The reply of one project in the wire's member order.
QByteArray BuildReply(int activities)
{
    TJSON reply;
    reply.WriteInt64(QStringLiteral("time"), 1733900000);
    TJSON& projects = reply.Value(QStringLiteral("projects"));
    projects.SetIntegerArray({});
    TJSON& project = projects.Add(TJSON::CreateAs(vkObject));
    project.WriteInteger(QStringLiteral("id"), ProjectID);
    project.WriteString(QStringLiteral("name"), QStringLiteral("Project"));
    project.WriteInteger(QStringLiteral("options"), 1);
    TJSON& list = project.Value(QStringLiteral("activities"));
    list.SetIntegerArray({});
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int i = 0; i < activities; ++i) {
        const uint32_t r = next();
        const int64_t start = 1546848000 + int64_t(i) * 64800 + (r % 60) * 60;
        TJSON& a = list.Add(TJSON::CreateAs(vkObject));
        a.WriteInteger(QStringLiteral("id"), i + 1);
        a.WriteString(QStringLiteral("username"),
                      r % 3 == 0 ? QStringLiteral("Colleague") : QStringLiteral("User"));
        a.WriteInt64(QStringLiteral("uid"), int64_t(0x4000000000000000ll) + i);
        a.WriteInteger(QStringLiteral("project"), ProjectID);
        a.WriteInt64(QStringLiteral("starttime"), start);
        a.WriteInt64(QStringLiteral("endtime"), start + 900 + (r % 240) * 60);
        a.WriteString(QStringLiteral("description"),
                      QStringLiteral("%1 %2 for %3")
                          .arg(QLatin1String(Words[r % 16]), QLatin1String(Words[(r / 16) % 16]))
                          .arg(i));
        a.WriteString(QStringLiteral("taskname"), QLatin1String(Words[r % 3]));
        a.WriteDouble(QStringLiteral("price"), 40 + 12.5 * (r % 3));
        a.WriteDouble(QStringLiteral("exprice"), 0);
        a.WriteString(QStringLiteral("status"), QStringLiteral("Open"));
        a.WriteInteger(QStringLiteral("statustype"), 0);
        a.WriteString(QStringLiteral("invoice"), QString());
        a.WriteInteger(QStringLiteral("tasktype"), 0);
        a.WriteBoolean(QStringLiteral("deleted"), false);
        a.WriteBoolean(QStringLiteral("active"), false);
        a.WriteNull(QStringLiteral("synccode"));
    }
    return reply.ToUtf8();
}

const QByteArray& Reply(int activities)
{
    static std::map<int, QByteArray> cache;
    auto [it, added] = cache.try_emplace(activities);
    if (added)
        it->second = BuildReply(activities);
    return it->second;
}

void IndexAll(const TJSON& node)
{
    if (node.Kind() == vkObject)
        node.CreateListIndex();
    for (int i = 0; i < node.Count(); ++i)
        IndexAll(node.Item(i));
}

const THVANRestClient& Credentials()
{
    static const THVANRestClient rest(QStringLiteral("https://cloud.example/h.php"),
                                      QStringLiteral("user@example.com"), QStringLiteral("h"),
                                      true);
    return rest;
}

// A fresh root with the one cloud project.
THourvaneProject* FreshProject()
{
    DestroyHourvane();
    CloudAccountName() = QStringLiteral("User");
    THourvaneProject* p = GetHourvane()->Projects().Add();
    p->SetUniqueName(QStringLiteral("Project"));
    p->SetdbID(ProjectID);
    return p;
}

void BM_CloudSyncParse(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    const QByteArray& bytes = Reply(activities);
    // Warm: the first run of a size pays for the heap's growth.
    TJSON::Create()->LoadFromUtf8(bytes);
    for (auto _ : state) {
        auto tree = TJSON::Create();
        tree->LoadFromUtf8(bytes);
        IndexAll(*tree);
        benchmark::DoNotOptimize(tree.get());
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * activities);
}

// Parse, check and apply over a project that already holds the same N activities.
void MergeRound(benchmark::State& state, THourvaneSyncMode mode)
{
    const int activities = static_cast<int>(state.range(0));
    const QByteArray& bytes = Reply(activities);
    THourvaneProject* p = FreshProject();
    {
        auto tree = TJSON::Create();
        tree->LoadFromUtf8(bytes);
        THourvaneSyncRound first(*GetHourvane(), {p}, smFull, Credentials());
        if (first.Apply(tree.get(), THourvaneSyncRound::mByPosition) != 0 ||
            p->Activities().Count() != activities) {
            state.SkipWithError("the first merge failed");
            return;
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        THourvaneSyncRound round(*GetHourvane(), {p}, mode, Credentials());
        state.ResumeTiming();
        auto tree = TJSON::Create();
        tree->LoadFromUtf8(bytes);
        const int32_t result = round.Apply(tree.get(), THourvaneSyncRound::mByPosition);
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    if (p->Activities().Count() != activities)
        state.SkipWithError("the merge changed the count");
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

void BM_CloudSyncFull(benchmark::State& state)
{
    MergeRound(state, smFull);
}

void BM_CloudSyncChanges(benchmark::State& state)
{
    MergeRound(state, smChanges);
}

void AddNewActivities(THourvaneProject* p, int count)
{
    const double start = EncodeDate(2024, 1, 1);
    for (int i = 0; i < count; ++i) {
        THourvaneActivity* a = p->Activities().Add(true);
        a->SetStartTime(start + i * 0.01);
        a->SetDuration(0.005);
        a->SetDescription(QStringLiteral("%1 %2").arg(QLatin1String(Words[i % 16])).arg(i));
        a->SetModified();
    }
}

// The first upload of N new activities: the request built and written, a 0 reply confirming.
void BM_CloudSyncPost(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    THourvaneProject* p = FreshProject();
    const auto zero = TJSON::CreateFromString(QStringLiteral("0"));
    // Warm: the first run of a size pays for the heap's growth.
    AddNewActivities(p, activities);
    THourvaneSyncRound(*GetHourvane(), {p}, smPost, Credentials())
        .Apply(zero.get(), THourvaneSyncRound::mByPosition);
    for (auto _ : state) {
        state.PauseTiming();
        AddNewActivities(p, activities);
        state.ResumeTiming();
        THourvaneSyncRound round(*GetHourvane(), {p}, smPost, Credentials());
        const QByteArray body = round.Request().ToUtf8();
        benchmark::DoNotOptimize(body.data());
        const int32_t result = round.Apply(zero.get(), THourvaneSyncRound::mByPosition);
        benchmark::DoNotOptimize(result);
    }
    if (p->Activities().Count() != 0)
        state.SkipWithError("the confirmation left activities");
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

// Only the building of that request, the first part of the post.
void BM_CloudSyncPostBuild(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    THourvaneProject* p = FreshProject();
    AddNewActivities(p, activities);
    for (auto _ : state) {
        state.PauseTiming();
        for (THourvaneActivity* a : p->Activities())
            a->SetModifiedState(msModified);
        state.ResumeTiming();
        auto round = std::make_unique<THourvaneSyncRound>(
            *GetHourvane(), std::vector<THourvaneProject*>{p}, smPost, Credentials());
        benchmark::DoNotOptimize(round.get());
        state.PauseTiming();
        round.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

// The yardstick of the post: the compact write of the same request.
void BM_CloudSyncRequestWrite(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    THourvaneProject* p = FreshProject();
    AddNewActivities(p, activities);
    THourvaneSyncRound round(*GetHourvane(), {p}, smPost, Credentials());
    (void)round.Request().ToUtf8();
    for (auto _ : state) {
        const QByteArray body = round.Request().ToUtf8();
        benchmark::DoNotOptimize(body.data());
    }
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

// The before-step of a periodic round over 50 projects where nothing changed.
void BM_CloudSyncBeforeStep(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    DestroyHourvane();
    THourvane* root = GetHourvane();
    constexpr int Projects = 50;
    for (int k = 0; k < Projects; ++k) {
        THourvaneProject* p = root->Projects().Add();
        p->SetUniqueName(QStringLiteral("Project %1").arg(k));
        p->SetdbID(100 + k);
        AddNewActivities(p, activities / Projects);
        for (THourvaneActivity* a : p->Activities())
            a->SetModifiedState(msUnchanged);
    }
    LastFullSyncTime() = Now();
    for (auto _ : state) {
        THourvaneSyncRound round(*root, {}, smChanges, Credentials());
        benchmark::DoNotOptimize(round.SentActivities());
    }
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

// The window's road of the status glyph's click once the service answered: the item's
// after-step checks and applies the full reply of the selected project (N activities already
// here, as after every earlier round), the window's completion refills the table once.
void BM_ProjectSyncDone(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    const QByteArray& bytes = Reply(activities);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/hv-data-XXXXXX"));
    const TScopedExecutablePath executable(dir.path() + QStringLiteral("/hourvane"));
    ResetFolderCache();
    ResetStorageFormCache();
    {
        THourvaneProject* p = FreshProject();
        THourvane& root = *GetHourvane();
        root.SetCloudEmail(QStringLiteral("user@example.com"));
        root.SetCloudPassword(QStringLiteral("password"));
        // Not connected: the window's start asks the cloud nothing.
        root.SetCloudConnectionMode(cmDisconnected);
        auto tree = TJSON::Create();
        tree->LoadFromUtf8(bytes);
        THourvaneSyncRound first(root, {p}, smFull, Credentials());
        if (first.Apply(tree.get(), THourvaneSyncRound::mByPosition) != 0 ||
            !SaveHourvaneData(
                root, THourvane::GetProjectFileName(), false, [](TTreeFilerNode& document) {
                    document.WriteString(QStringLiteral("HVANVersion"), ProgramVersionInfo.BuildNr);
                })) {
            state.SkipWithError("the data file was not written");
            return;
        }
        DestroyHourvane();
    }
    {
        CloudAccountName() = QStringLiteral("User");
        auto form = std::make_unique<THourvaneMainForm>(*GetHourvane());
        THourvaneProject* project = GetHourvane()->Projects().GetByID(ProjectID);
        THourvaneProjectPage* page = form->ProjectPage();
        if (form->Terminating() || !project || !page || !form->Cloud()) {
            state.SkipWithError("the window did not start");
            return;
        }
        form->ProjectList()->SetSelected(project);
        page->ProjectSelected(project);
        QApplication::processEvents();
        TMainFormCloud* cloud = form->Cloud();
        const auto done = [cloud](THourvaneCloudSynchronize* sender) {
            cloud->ProjectSyncDone(sender->fResponse);
        };
        uint64_t fills = 0;
        for (auto _ : state) {
            const uint64_t before = page->Table().FillCount();
            THourvaneCloudSynchronize::RunWithReply({project}, smFull, cloud, done, bytes);
            fills += page->Table().FillCount() - before;
            state.PauseTiming();
            project = GetHourvane()->Projects().GetByID(ProjectID);
            if (!project || project->Activities().Count() != activities)
                state.SkipWithError("the reply was not applied");
            QApplication::processEvents();
            state.ResumeTiming();
        }
        state.counters["TableFills"] =
            benchmark::Counter(static_cast<double>(fills), benchmark::Counter::kAvgIterations);
        form.reset();
    }
    DestroyHourvane();
    ResetFolderCache();
    ResetStorageFormCache();
    state.SetItemsProcessed(state.iterations() * activities);
}

} // namespace

BENCHMARK(BM_CloudSyncParse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloudSyncFull)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloudSyncChanges)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloudSyncPost)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloudSyncPostBuild)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloudSyncRequestWrite)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloudSyncBeforeStep)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProjectSyncDone)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The window of BM_ProjectSyncDone draws nowhere.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
