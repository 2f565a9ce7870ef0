// The roads of the project commands: a whole local project moved into another with 1 % of its
// activities on invoices (100 drafts, 100 approved), a merge of open activities only (half of
// them closed), and the invoice scope over all 50 projects of the generated data file with
// dates (the same share of the data at every size) and partial items, also as the first look
// after an edit of one list or of every list. Every model is loaded from its data file, as a
// user has it. Beside them, in the same run, the yardsticks they are held to: the binary
// data-file load and one report over every activity.

#include "BenchModel.h"
#include "BenchSupport.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneFilter.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneStatus.h"
#include "core/model/HourvaneUnit.h"
#include "core/model/ProjectRoads.h"
#include "core/storage/TreeFiler.h"
#include "platform/DateTimeSerial.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

THourvane& Root()
{
    return *GetHourvane();
}

const QByteArray& Input(int activities)
{
    static std::map<int, QByteArray> cache;
    auto [it, added] = cache.try_emplace(activities);
    if (added) {
        auto root = std::make_unique<THourvane>();
        BuildModel(*root, activities);
        if (!SaveHourvaneDataBytes(*root, true, it->second))
            std::abort();
    }
    return it->second;
}

void LoadInto(THourvane& root, const QByteArray& bytes)
{
    TTreeFilerNode document;
    if (!LoadHourvaneDataBytes(root, bytes, document))
        std::abort();
}

// Yardstick: the binary data file loaded whole.
void BM_DataFileLoadBinary(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    const QByteArray& bytes = Input(activities);
    for (auto _ : state)
        LoadInto(Root(), bytes);
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

// Yardstick: one overview over every activity by task and month.
void BM_ReportRows(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    LoadInto(Root(), Input(activities));
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildReportRows(Root()));
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

// Each road works on a model as a user has it: loaded from its data file, the activities
// laid out in memory in the order a load allocates them, not built one by one in between
// other objects. Each model is built and saved once for its size.
const QByteArray& Saved(void (*build)(THourvane&, int), int activities)
{
    static std::map<std::pair<void (*)(THourvane&, int), int>, QByteArray> cache;
    auto [it, added] = cache.try_emplace({build, activities});
    if (added) {
        auto root = std::make_unique<THourvane>();
        build(*root, activities);
        if (!SaveHourvaneDataBytes(*root, true, it->second))
            std::abort();
    }
    return it->second;
}

// A local project of N activities and an empty target; every hundredth activity on one of 200
// invoices, the first 100 drafts, the others approved with their copies frozen.
void BuildMove(THourvane& root, int activities)
{
    THourvaneProject* source = root.Projects().Add();
    source->SetName(QStringLiteral("Source"));
    THourvaneProject* target = root.Projects().Add();
    target->SetName(QStringLiteral("Target"));
    std::vector<THourvaneInvoice*> invoices;
    for (int i = 0; i < 200; ++i)
        invoices.push_back(
            root.Invoices().AddNew(QStringLiteral("B-%1").arg(i + 1, 5, 10, QLatin1Char('0'))));
    const double day0 = EncodeDate(2024, 1, 1);
    for (int i = 0; i < activities; ++i) {
        THourvaneActivity* a = source->Activities().Add(true);
        a->SetStartTime(day0 + i * 0.01);
        a->SetDuration(0.005);
        a->SetPrice(80);
        if (i % 100 == 0)
            a->SetInvoiceNumber(invoices[static_cast<size_t>((i / 100) % 200)]->Number());
        a->SetModifiedState(msUnchanged);
    }
    root.Invoices().UpdateInvoiceItems(nullptr);
    for (int i = 100; i < 200; ++i)
        invoices[static_cast<size_t>(i)]->SetStatus(isApproved);
}

// P of N activities, every second one closed, and an empty T.
void BuildMerge(THourvane& root, int activities)
{
    THourvaneProject* p = root.Projects().Add();
    p->SetName(QStringLiteral("P"));
    THourvaneProject* t = root.Projects().Add();
    t->SetName(QStringLiteral("T"));
    const double day0 = EncodeDate(2024, 1, 1);
    for (int i = 0; i < activities; ++i) {
        THourvaneActivity* a = p->Activities().Add(true);
        a->SetStartTime(day0 + i * 0.01);
        a->SetDuration(0.005);
        if (i % 2 == 1)
            a->SetStatusFields(QStringLiteral("Closed"), ptsClosed);
    }
}

void BM_MoveActivities(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    const QByteArray& bytes = Saved(BuildMove, activities);
    // The whole source, as a selection of all its rows names it. Kept across iterations: freed
    // at the end of each, the keys of a big project would be timed with the move.
    std::vector<TActivityKey> keys;
    keys.reserve(static_cast<size_t>(activities));
    for (auto _ : state) {
        state.PauseTiming();
        DestroyHourvane();
        LoadInto(Root(), bytes);
        keys.clear();
        for (const THourvaneActivity* a : Root().Projects()[0]->Activities())
            keys.push_back(KeyOf(*a));
        THourvaneProject& target = *Root().Projects()[1];
        state.ResumeTiming();
        benchmark::DoNotOptimize(MoveActivities(Root(), keys, target, false));
    }
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

void BM_MergeProjects(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    const QByteArray& bytes = Saved(BuildMerge, activities);
    for (auto _ : state) {
        state.PauseTiming();
        DestroyHourvane();
        LoadInto(Root(), bytes);
        const int64_t ps = Root().Projects()[0]->Serial(), ts = Root().Projects()[1]->Serial();
        state.ResumeTiming();
        benchmark::DoNotOptimize(MergeProjects(Root(), ps, ts, true));
    }
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

// The scope of the dialog: all projects, from a tenth into the data's span to a tenth before
// its end (the same share of the data at every size), partial items.
TInvoiceScopeOptions ScopeOptions()
{
    TInvoiceScopeOptions options;
    options.Scope = TInvoiceScope::AllProjects;
    double first = std::numeric_limits<double>::max(), last = 0;
    for (const THourvaneProject* p : Root().Projects())
        for (const THourvaneActivity* a : p->Activities()) {
            first = std::min(first, a->StartTime());
            last = std::max(last, a->StartTime());
        }
    options.FromDay = std::floor(first + (last - first) * 0.1);
    options.ToDay = std::floor(first + (last - first) * 0.9);
    options.Partial = true;
    return options;
}

void BM_InvoiceScopeCollect(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    LoadInto(Root(), Input(activities));
    THourvaneProject& project = *Root().Projects()[0];
    const TInvoiceScopeOptions options = ScopeOptions();
    int collected = 0;
    for (auto _ : state) {
        THourvaneActivityList list;
        collected = CollectInvoiceActivities(Root(), project, options, list);
        benchmark::DoNotOptimize(collected);
    }
    state.SetItemsProcessed(state.iterations() * activities);
    state.counters["Collected"] = collected;
    DestroyHourvane();
}

// The first scope after an edit: one activity of one project (Edited 1) or of every project
// (Edited 50, as after a load) changed since the last look.
void BM_InvoiceScopeCollectAfterEdit(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    const int edited = static_cast<int>(state.range(1));
    LoadInto(Root(), Input(activities));
    THourvaneProject& project = *Root().Projects()[0];
    const TInvoiceScopeOptions options = ScopeOptions();
    for (auto _ : state) {
        for (int p = 0; p < edited; ++p) {
            THourvaneActivity* a = Root().Projects()[p]->Activities()[0];
            a->SetEndTime(a->StoredEndTime());
        }
        THourvaneActivityList list;
        benchmark::DoNotOptimize(CollectInvoiceActivities(Root(), project, options, list));
    }
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

} // namespace

BENCHMARK(BM_DataFileLoadBinary)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// Every iteration loads its model first, untimed, at many times the cost of the road: a tenth
// of a second of timed work is a few hundred iterations of the small run, a few dozen of the
// big one.
BENCHMARK(BM_MoveActivities)->Arg(10000)->Arg(100000)->MinTime(0.1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeProjects)->Arg(10000)->Arg(100000)->MinTime(0.1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvoiceScopeCollect)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvoiceScopeCollectAfterEdit)
    ->ArgsProduct({{10000, 100000}, {1, 50}})
    ->ArgNames({"", "Edited"})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
