// The roads of the project commands: a whole local project moved into another with 1 % of its
// activities on invoices (100 drafts, 100 approved), a merge of open activities only (half of
// them closed), and the invoice scope over all 50 projects of the generated data file with
// dates and partial items. Beside them, in the same run, the yardsticks they are held to: the
// binary data-file load and one report over every activity.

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
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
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
    for (auto _ : state) {
        THourvaneReportItemList report(ptMonth, 0);
        for (const THourvaneProject* project : Root().Projects())
            report.AddActivities(project->Activities());
        benchmark::DoNotOptimize(report.Count());
    }
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

// A local project of N activities and an empty target; every hundredth activity on one of 200
// invoices, the first 100 drafts, the others approved with their copies frozen.
std::vector<TActivityKey> BuildMove(THourvane& root, int activities)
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
    std::vector<TActivityKey> keys;
    keys.reserve(static_cast<size_t>(activities));
    for (int i = 0; i < activities; ++i) {
        THourvaneActivity* a = source->Activities().Add(true);
        a->SetStartTime(day0 + i * 0.01);
        a->SetDuration(0.005);
        a->SetPrice(80);
        if (i % 100 == 0)
            a->SetInvoiceNumber(invoices[static_cast<size_t>((i / 100) % 200)]->Number());
        a->SetModifiedState(msUnchanged);
        keys.push_back(KeyOf(*a));
    }
    root.Invoices().UpdateInvoiceItems(nullptr);
    for (int i = 100; i < 200; ++i)
        invoices[static_cast<size_t>(i)]->SetStatus(isApproved);
    return keys;
}

void BM_MoveActivities(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        DestroyHourvane();
        const std::vector<TActivityKey> keys = BuildMove(Root(), activities);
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
    for (auto _ : state) {
        state.PauseTiming();
        DestroyHourvane();
        THourvane& root = Root();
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
        const int64_t ps = p->Serial(), ts = t->Serial();
        state.ResumeTiming();
        benchmark::DoNotOptimize(MergeProjects(root, ps, ts, true));
    }
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}

void BM_InvoiceScopeCollect(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    LoadInto(Root(), Input(activities));
    THourvaneProject& project = *Root().Projects()[0];
    TInvoiceScopeOptions options;
    options.Scope = TInvoiceScope::AllProjects;
    options.FromDay = EncodeDate(2019, 3, 1);
    options.ToDay = EncodeDate(2022, 12, 31);
    options.Partial = true;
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

} // namespace

BENCHMARK(BM_DataFileLoadBinary)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReportRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MoveActivities)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeProjects)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InvoiceScopeCollect)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
