// The clients page's work on N clients, against the yardstick of the same clients' twelve texts
// joined and made UTF-8, in the same run: the detailed CSV export, the import of that file
// (read, checked, applied to an empty list) and the text filter with its texts kept.

#include "core/model/HourvaneClient.h"
#include "platform/ProcessMemory.h"
#include "reports/ClientCsv.h"
#include "reports/ClientFilter.h"
#include "reports/RichText.h"

#include <QByteArray>
#include <QString>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

const char* const Cities[] = {"Amsterdam", "Rotterdam", "Utrecht", "Köln", "Zürich",
                              "Lyon",      "Porto",     "Gdańsk",  "東京", "Αθήνα"};

// A client list as a busy office keeps it: every field filled, a short formatted note each.
std::unique_ptr<THourvaneClientList> MakeClients(int count)
{
    auto clients = std::make_unique<THourvaneClientList>();
    for (int i = 0; i < count; ++i) {
        THourvaneClient* c = clients->Add();
        const QString n = QString::number(i);
        c->SetNumber(QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')));
        c->SetName(QStringLiteral("Client company ") + n + QStringLiteral(" B.V."));
        c->SetContact(QStringLiteral("Contact person ") + n);
        c->SetEmail(QStringLiteral("info") + n + QStringLiteral("@example.com"));
        c->SetTelephone1(QStringLiteral("+31 20 ") + n);
        c->SetTelephone2(QStringLiteral("06-") + n);
        c->SetAddress(QStringLiteral("Main street ") + n);
        c->SetPostal(QStringLiteral("1234 AB"));
        c->SetCity(QString::fromUtf8(Cities[i % 10]));
        c->SetState(QStringLiteral("Noord-Holland"));
        c->SetTaxNumber(QStringLiteral("NL00") + n + QStringLiteral("B01"));
        c->SetInformation(
            CompressRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Segoe UI;}}\\f0\\b Note " +
                        n.toUtf8() + "\\b0  pays within thirty days\\par}"));
    }
    return clients;
}

void BM_BaselineClientText(benchmark::State& state)
{
    const auto clients = MakeClients(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QString text;
        for (const auto& c : *clients) {
            for (int f = 0; f < ClientColumnCount; ++f) {
                text += ClientField(*c, f);
                text += QLatin1Char(';');
            }
            text += QLatin1String("\r\n");
        }
        QByteArray bytes = text.toUtf8();
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_ClientsExportCsv(benchmark::State& state)
{
    const auto clients = MakeClients(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QByteArray bytes = ClientsCsv(*clients, true);
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_ClientsImportCsv(benchmark::State& state)
{
    const QByteArray bytes = ClientsCsv(*MakeClients(static_cast<int>(state.range(0))), true);
    for (auto _ : state) {
        THourvaneClientList clients;
        TClientImport import;
        QString message;
        if (!ReadClientImport(bytes, import, message))
            state.SkipWithError("the file was refused");
        // As the page applies it: the import given up, its texts moved into the clients.
        ApplyClientImport(clients, std::move(import));
        benchmark::DoNotOptimize(clients.Count());
    }
}

void BM_ClientListFilter(benchmark::State& state)
{
    const auto clients = MakeClients(static_cast<int>(state.range(0)));
    TClientFilter filter;
    filter.Match(*clients, QStringLiteral("x"));
    // A typed word that a tenth of the clients hold, across fields and in the notes.
    const QString words[] = {QStringLiteral("utrecht"), QStringLiteral("thirty days"),
                             QStringLiteral("b.v.contact person 7")};
    size_t i = 0;
    for (auto _ : state) {
        auto found = filter.Match(*clients, words[i++ % 3]);
        benchmark::DoNotOptimize(found.data());
    }
}

} // namespace

BENCHMARK(BM_BaselineClientText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientsExportCsv)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientsImportCsv)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientListFilter)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // As the program does first thing.
    KeepBigBlocksInProcess();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
