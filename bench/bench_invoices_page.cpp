// The invoices page as the user feels it: the page readied for a showing over a model of
// 10,000 and 100,000 activities with 1,000 invoices (100 open, a fifth of the activities
// invoiced), and a draft of 10,000 and 100,000 activity copies shown in the editor; beside them
// in the same run the yardsticks they are held to: one overview's rows over every activity, and
// 10,000 and 100,000 rows of the grid filled by value name. The invoice overview over 1,000 and
// 10,000 invoices is held to the grid's 10,000 rows, built alone and laid out in the report area.

#include "BenchModel.h"
#include "BenchSupport.h"
#include "controls/HourvaneShell.h"
#include "core/model/HourvaneDataFile.h"
#include "core/model/HourvaneFilter.h"
#include "core/model/HourvaneInvoice.h"
#include "core/model/HourvaneProject.h"
#include "core/model/HourvaneUnit.h"
#include "grid/FloatGridModel.h"
#include "platform/DateTimeSerial.h"
#include "reports/InvoiceOverview.h"
#include "reports/ui/InvoiceEditor.h"
#include "reports/ui/InvoicesFrame.h"
#include "reports/ui/ReportView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <map>
#include <memory>

namespace {

constexpr int InvoiceCount = 1000;
constexpr int OpenInvoices = 100;

THourvane& Root()
{
    return *GetHourvane();
}

QString InvoiceName(int i)
{
    return QStringLiteral("2023-%1").arg(i, 5, 10, QLatin1Char('0'));
}

// The generated data file with its invoices, made once per size and kind, and loaded into the
// process's root. Draft: one draft holds every activity; else 1,000 invoices hold a fifth.
void Load(int activities, bool oneDraft)
{
    static std::map<std::pair<int, bool>, QByteArray> cache;
    auto [it, added] = cache.try_emplace(std::make_pair(activities, oneDraft));
    if (added) {
        auto root = std::make_unique<THourvane>();
        BuildModel(*root, activities);
        THourvaneInvoiceList& invoices = root->Invoices();
        const int count = oneDraft ? 1 : InvoiceCount;
        for (int i = 0; i < count; ++i) {
            THourvaneInvoice* invoice = invoices.AddNew(InvoiceName(i));
            invoice->SetDate(EncodeDate(2023, 1, 1) + i % 365);
            invoice->SetDescription(QStringLiteral("Work of period %1").arg(i));
        }
        int index = 0;
        for (THourvaneProject* project : root->Projects())
            for (THourvaneActivity* activity : project->Activities()) {
                const bool billed = oneDraft || index % 5 == 0;
                activity->SetInvoiceNumber(billed ? InvoiceName(oneDraft ? 0 : (index / 5) % count)
                                                  : QString());
                ++index;
            }
        invoices.UpdateInvoiceItems(nullptr);
        for (int i = 0; i < count; ++i) {
            THourvaneInvoice* invoice = invoices.Invoice(i);
            invoice->ComputeInvoiceEntries(false);
            invoice->UpdateActivityPrices();
            if (i >= OpenInvoices)
                invoice->SetStatus(i % 2 ? isPaid : isApproved);
            else if (i % 2)
                invoice->SetStatus(isSubmitted);
        }
        // Every invoice listed.
        invoices.SetFilterSettings(QString());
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
    Load(activities, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildReportRows(Root()));
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}
BENCHMARK(BM_ReportRows)->Arg(100000)->Unit(benchmark::kMillisecond);

// The grid's yardstick, as bench_grid measures it: rows × 12 columns written by value name.
void BM_GridFillByValueName(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    TGridStrings tasks;
    for (const char* t : {"Design", "Development", "Support", "Management"})
        tasks.Add(QString::fromLatin1(t));
    const QStringList names = {
        QStringLiteral("Nr"),     QStringLiteral("Description"), QStringLiteral("Task"),
        QStringLiteral("Start"),  QStringLiteral("End"),         QStringLiteral("Duration"),
        QStringLiteral("Price"),  QStringLiteral("Amount"),      QStringLiteral("Billable"),
        QStringLiteral("Status"), QStringLiteral("Hours"),       QStringLiteral("User")};
    const auto fill = [&](TFloatGridModel& grid) {
        grid.SetColCount(12);
        grid.SetFormats(
            {QStringLiteral("f"), QStringLiteral("$"), QStringLiteral("lookuplist string"),
             QStringLiteral("&DateTime"), QStringLiteral("&DateTime"), QStringLiteral("&Duration"),
             QStringLiteral(".\u20ac 0.00"), QStringLiteral("0.00;-"), QStringLiteral("b"),
             QStringLiteral("[Open,Closed]"), QStringLiteral("&h:0.00"), QStringLiteral("$")});
        grid.SetFormatStrings(2, &tasks);
        grid.SetFormatType(ftColumn);
        grid.SetValueNames(names);
        grid.SetRowCount(rows + 1);
        const double start = EncodeDate(2024, 1, 1);
        for (int r = 1; r <= rows; ++r) {
            grid.SetValueAsInteger(QStringLiteral("Nr"), r, r);
            grid.SetValueAsString(QStringLiteral("Description"), r,
                                  QStringLiteral("Design meeting"));
            grid.SetValueAsString(QStringLiteral("Task"), r, QStringLiteral("Support"));
            grid.SetValueAsDateTime(QStringLiteral("Start"), r, start + r * 0.1);
            grid.SetValueAsDateTime(QStringLiteral("End"), r, start + r * 0.1 + 0.05);
            grid.SetValueAsDouble(QStringLiteral("Duration"), r, 0.05);
            grid.SetValueAsDouble(QStringLiteral("Price"), r, 85);
            grid.SetValueAsDouble(QStringLiteral("Amount"), r, 102);
            grid.SetValueAsBool(QStringLiteral("Billable"), r, r % 2 == 0);
            grid.SetValueAsInteger(QStringLiteral("Status"), r, r % 3 == 0 ? 1 : 0);
            grid.SetValueAsDouble(QStringLiteral("Hours"), r, 1.2);
            grid.SetValueID(QStringLiteral("User"), r, r);
        }
    };
    {
        // The first fill of a process takes its memory fresh from the kernel; not timed.
        TFloatGridModel first;
        fill(first);
    }
    for (auto _ : state) {
        TFloatGridModel grid;
        fill(grid);
        benchmark::DoNotOptimize(grid.Cells(1, rows));
    }
}
BENCHMARK(BM_GridFillByValueName)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The page readied for a showing: filters, the open invoices rebuilt from their activities, the
// list filled and the selected invoice shown.
void BM_InvoicesPageInitialize(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    Load(activities, false);
    {
        THourvaneIdleShell shell;
        THVANInvoicesFrame page(shell, Root(), {});
        page.resize(1280, 800);
        page.show();
        QApplication::processEvents();
        for (auto _ : state) {
            page.Initialize();
            benchmark::DoNotOptimize(page.Active());
        }
        state.counters["Invoices"] = Root().Invoices().Count();
    }
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}
BENCHMARK(BM_InvoicesPageInitialize)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A draft of N activity copies shown in the editor: its lines regrouped, prices applied, both
// grids filled and laid out, the totals.
void BM_InvoiceShow(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    Load(activities, true);
    {
        THVANInvoiceEditor editor(Root(), {});
        editor.resize(1000, 800);
        editor.show();
        editor.Initialize();
        QApplication::processEvents();
        THourvaneInvoice* draft = Root().Invoices().Invoice(0);
        for (auto _ : state) {
            editor.ShowInvoice(draft, false);
            benchmark::DoNotOptimize(editor.Invoice());
        }
        state.counters["Copies"] = draft->Activities().Count();
        state.counters["Lines"] = draft->Items().Count();
    }
    state.SetItemsProcessed(state.iterations() * activities);
    DestroyHourvane();
}
BENCHMARK(BM_InvoiceShow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The root with N invoices of 100 clients, every status, three lines each, made once per size
// (the invoices with their lines and client copies cost more than a build).
THourvane& OverviewRoot(int count)
{
    static int made = 0;
    if (made != count) {
        DestroyHourvane();
        made = count;
    }
    THourvane& root = Root();
    for (int c = root.Clients().Count(); c < 100; ++c)
        root.Clients().AddNew()->SetName(QStringLiteral("Client company %1 B.V.").arg(c));
    for (int i = root.Invoices().Count(); i < count; ++i) {
        THourvaneInvoice* invoice = root.Invoices().AddNew(InvoiceName(i));
        invoice->SetDate(EncodeDate(2023, 1, 1) + i % 700);
        invoice->SetDescription(QStringLiteral("Work of period %1").arg(i));
        invoice->SetClientNumber(root.Clients()[i % 100]->Number());
        for (int l = 0; l < 3; ++l) {
            THourvaneInvoiceItem* line = invoice->Items().Add();
            line->SetItemType(iiuAmount);
            line->SetTask(QStringLiteral("Design"));
            line->SetAmount(l + 1);
            line->SetPrice(85);
            line->SetVAT(0.21);
        }
        invoice->SetFinalDate(invoice->Date() + 20);
        invoice->UpdatePersistentClient();
        invoice->SetStatus(InvoiceStatusFromOrdinal(i % 5));
    }
    return root;
}

// The page's default filter and every client, as of the day the overviews are built on.
TInvoiceOverviewSelection OverviewSelection()
{
    TInvoiceOverviewSelection selection;
    selection.Filter = TInvoiceFilter::Defaults(EncodeDate(2024, 12, 1));
    return selection;
}

// The invoice overview built over N invoices: the page's default filter and every client, so
// each invoice is tested and listed.
void BM_InvoiceOverview(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    THourvane& root = OverviewRoot(count);
    const TInvoiceOverviewSelection selection = OverviewSelection();
    TInvoiceOverview overview;
    for (auto _ : state) {
        overview.Build(root, selection, EncodeDate(2024, 12, 1) + 0.4);
        benchmark::DoNotOptimize(overview.InvoiceCount(otOpen));
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_InvoiceOverview)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same overview built and laid out in the report area as the page shows it: its tables
// fitted to a narrow view, the columns measured from their texts.
void BM_InvoiceOverviewShown(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    THourvane& root = OverviewRoot(count);
    const TInvoiceOverviewSelection selection = OverviewSelection();
    TInvoiceOverview overview;
    TReportView view;
    view.resize(700, 500);
    view.SetElasticColumns(TInvoiceOverview::ElasticColumns());
    for (auto _ : state) {
        view.SetDocument(nullptr);
        overview.Build(root, selection, EncodeDate(2024, 12, 1) + 0.4);
        view.SetDocument(&overview.Document());
        benchmark::DoNotOptimize(view.ContentSize());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_InvoiceOverviewShown)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
