// The invoice dialogs over a model of 10,000 and 100,000 activities in 50 projects with 1,000
// invoices (100 of them open) holding a fifth of the activities: the add-invoice dialog's
// summary over every activity an invoice may still take (the invoice it makes, built and shown),
// and the record dialog's whole road for an open invoice of a tenth of the activities (its copies
// and lines rebuilt before the dialog and on OK, the recording and the activities closed);
// beside them in the same run the yardstick they are held to, one overview's rows over every
// activity.

#include "BenchModel.h"
#include "BenchSupport.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneFilter.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "reports/InvoiceSummary.h"
#include "reports/ui/InvoiceDialogs.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <map>
#include <memory>

namespace {

THourvane& Root()
{
    return *GetHourvane();
}

// The generated data file with its invoices, made once per size, and loaded into the process's
// root.
void Load(int activities)
{
    static std::map<int, QByteArray> cache;
    auto [it, added] = cache.try_emplace(activities);
    if (added) {
        auto root = std::make_unique<THourvane>();
        BuildModel(*root, activities);
        THourvaneInvoiceList& invoices = root->Invoices();
        for (int i = 0; i < 1000; ++i) {
            THourvaneInvoice* invoice =
                invoices.AddNew(QStringLiteral("2024-%1").arg(i + 1, 5, 10, QLatin1Char('0')));
            invoice->SetStatus(i < 900 ? isPaid : isDraft);
        }
        int n = 0;
        for (THourvaneProject* project : root->Projects())
            for (THourvaneActivity* activity : project->Activities()) {
                activity->SetInvoiceNumber(n % 5 == 0 ? invoices.Invoice(n / 5 % 1000)->Number()
                                                      : QString());
                ++n;
            }
        invoices.UpdateInvoiceItems(nullptr);
        for (const auto& invoice : invoices)
            if (!invoice->IsDraft())
                invoice->ComputeInvoiceEntries(false);
        if (!SaveHourvaneDataBytes(*root, true, it->second))
            std::abort();
    }
    TTreeFilerNode document;
    if (!LoadHourvaneDataBytes(Root(), it->second, document))
        std::abort();
}

void BM_ReportRows(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    Load(activities);
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildReportRows(Root()));
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}
BENCHMARK(BM_ReportRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Every activity an invoice may take, as the reports page hands them over; the summary of the
// new invoice built and shown.
void BM_AddInvoiceSummary(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    Load(activities);
    std::vector<TActivityKey> keys;
    for (const THourvaneProject* project : Root().Projects())
        for (const THourvaneActivity* activity : project->Activities())
            if (ActivityInvoiceable(*activity))
                keys.push_back(KeyOf(*activity));
    {
        TProjectInvoicesDialog dialog(Root());
        dialog.SetActivities(keys);
        for (auto _ : state) {
            dialog.UpdateSummary();
            benchmark::DoNotOptimize(dialog.Summary().Items().Count());
        }
        state.counters["lines"] = dialog.Summary().Items().Count();
    }
    state.counters["activities"] = static_cast<double>(keys.size());
    DestroyHourvane();
}
BENCHMARK(BM_AddInvoiceSummary)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// An open invoice of a tenth of the activities recorded paid through its dialog, OK pressed as
// soon as it shows; put back between the runs.
void BM_InvoiceRecord(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    Load(activities);
    THourvaneInvoice* invoice = Root().Invoices().AddNew(QStringLiteral("RECORD-1"));
    std::vector<THourvaneActivity*> billed;
    int n = 0;
    for (THourvaneProject* project : Root().Projects())
        for (THourvaneActivity* activity : project->Activities())
            if (n++ % 10 == 1 && ActivityInvoiceable(*activity)) {
                activity->SetInvoiceNumber(invoice->Number());
                billed.push_back(activity);
            }
    const int64_t uid = invoice->UID();
    for (auto _ : state) {
        state.PauseTiming();
        invoice->SetStatus(isDraft);
        for (THourvaneActivity* activity : billed)
            activity->SetStatus(QStringLiteral("Open"));
        QTimer::singleShot(0, [] {
            if (QWidget* dialog = QApplication::activeModalWidget())
                dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
        state.ResumeTiming();
        const bool recorded = TProjectInvoicesRecordDialog::Execute(Root(), uid, isPaid, nullptr);
        if (!recorded)
            state.SkipWithError("not recorded");
    }
    state.counters["copies"] = invoice->Activities().Count();
    DestroyHourvane();
}
BENCHMARK(BM_InvoiceRecord)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
