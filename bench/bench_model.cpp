// The model's hot paths on big projects: the totals the tray header recomputes, starting a
// timer (last activity, price lookup, append), the project list's filter over them, and
// invoices added one by one by number.

#include "BenchSupport.h"
#include "app/pages/project/ProjectListRows.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeSerial.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <vector>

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

// The project list's fill under a filter that reads activities: 50 projects holding Count
// activities between them, a keyword over the last 50 of each that every project passes
// ("openstatus:!x"), and two "without" options that scan each project's open activities to the
// first, as none of them is invoiced or recent.
void BM_ProjectListFilter(benchmark::State& state)
{
    THourvane* root = GetHourvane();
    const int count = static_cast<int>(state.range(0));
    root->Projects().Clear();
    const double now = Now();
    for (int p = 0; p < 50; ++p) {
        THourvaneProject* project = root->Projects().Add();
        project->SetUniqueName(QStringLiteral("Project %1").arg(p));
        project->SetCategory(QStringLiteral("Group %1").arg(p % 5));
        const int own = count / 50;
        for (int i = 0; i < own; ++i) {
            THourvaneActivity* a = project->Activities().Add(true);
            a->SetStartTime(now - 400 + i * (300.0 / own));
            a->SetDuration(0.05);
            a->SetDescription(QStringLiteral("Activity %1").arg(i));
        }
    }
    THourvaneListBoxFilter filter;
    filter.Options = lfoWithoutInvoices | lfoWithoutRecentActivity3m;
    for (auto _ : state) {
        TProjectListRows rows(*root, filter, lbgCategory, {}, QStringLiteral("openstatus:!x"));
        benchmark::DoNotOptimize(rows.Rows().size());
    }
    state.SetItemsProcessed(state.iterations() * count);
    DestroyHourvane();
}
BENCHMARK(BM_ProjectListFilter)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// N invoices added one by one to the root's list by number, as a sync or an import adds them:
// each number is checked against every other (any case) before it is taken.
void BM_InvoiceListAddNew(benchmark::State& state)
{
    THourvane* root = GetHourvane();
    const int count = static_cast<int>(state.range(0));
    std::vector<QString> numbers;
    numbers.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        numbers.push_back(QStringLiteral("2024-%1").arg(i + 1, 5, 10, QLatin1Char('0')));
    THourvaneInvoiceList& invoices = root->Invoices();
    for (auto _ : state) {
        state.PauseTiming();
        invoices.Clear();
        state.ResumeTiming();
        for (const QString& number : numbers)
            benchmark::DoNotOptimize(invoices.AddNew(number));
    }
    state.SetItemsProcessed(state.iterations() * count);
    DestroyHourvane();
}
BENCHMARK(BM_InvoiceListAddNew)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
