// The model's hot paths on big projects: the totals the tray header recomputes, and starting
// a timer (last activity, price lookup, append).

#include "BenchSupport.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

namespace {

// A project of Count activities over the last years, with the mix a real file has: mostly
// standard tasks, some fixed prices and budgets, some closed, a few deleted.
THourvaneProject* MakeProject(THourvane* root, int count)
{
    root->Projects().Clear();
    root->Tasks().Clear();
    root->Tasks().Add("Work")->SetPrice(59);
    root->Tasks().Add("Travel")->SetPrice(39);
    root->Tasks().Add("Fixed")->SetTaskType(ttFixPrice);
    root->Tasks().Add("Budget")->SetTaskType(ttBudget);
    THourvaneProject* p = root->Projects().Add();
    p->SetUniqueName("Bench");
    const double now = Now();
    const char* tasks[] = {"Work", "Work", "Travel", "Work", "Fixed", "Work", "Budget", "Work"};
    for (int i = 0; i < count; ++i) {
        THourvaneActivity* a = p->Activities().Add(true);
        a->SetStartTime(now - (count - i) * 0.02);
        a->SetDuration((15 + i % 120) / 1440.0);
        a->SetTaskName(QString::fromLatin1(tasks[i % 8]));
        a->SetPrice(40 + i % 30);
        a->SetDescription(QStringLiteral("Activity %1").arg(i));
        if (i % 5 == 0)
            a->SetStatus("Closed");
        if (i % 97 == 0)
            a->SetDeleted(true);
    }
    return p;
}

void BM_ProjectTotals(benchmark::State& state)
{
    THourvane* root = GetHourvane();
    THourvaneProject* p = MakeProject(root, static_cast<int>(state.range(0)));
    const int32_t thisYear = PeriodKey(ptYear, Now());
    for (auto _ : state) {
        double hours = 0, euro = 0;
        p->Activities().Compute(hours, euro, ptYear, thisYear, StatusTypeBit(ptsOpen),
                                TaskTypeBit(ttStandard) | TaskTypeBit(ttBudget));
        benchmark::DoNotOptimize(hours);
        benchmark::DoNotOptimize(euro);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    DestroyHourvane();
}
BENCHMARK(BM_ProjectTotals)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_FindPrice(benchmark::State& state)
{
    THourvane* root = GetHourvane();
    THourvaneProject* p = MakeProject(root, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        p->SetActive(true);
        THourvaneActivity* started = root->ActiveActivity();
        benchmark::DoNotOptimize(started->Price());
        started->Delete(); // keeps the project at its size
    }
    DestroyHourvane();
}
BENCHMARK(BM_FindPrice)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
