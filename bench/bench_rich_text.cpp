// The stored rich text of client records: the plain text of N stored strings (Base64, inflate,
// our RTF reader) against Base64 and zlib alone over the same strings, in the same run. A
// record is about 2 KB of RTF as a rich edit control writes it: name, address, notes with
// formatting, a few bullets, a euro sign and a Greek word.

#include "BenchSupport.h"
#include "reports/RichText.h"

#include <QByteArray>
#include <QString>
#include <benchmark/benchmark.h>
#include <vector>
#include <zlib.h>

namespace {

// Times the decoding of stored rich text against a bare Base64 and inflate pass over the same
// input. Generated RTF records are compressed once into a list that lasts as long as the process,
// and both benchmarks fetch that list before their timed loop, so generating and compressing stay
// out of the figures.
const char* const Words[] = {"invoice", "meeting", "address",  "delivery", "contract",
                             "support", "project", "review",   "estimate", "payment",
                             "monthly", "contact", "schedule", "website",  "hosting"};

QByteArray Record(int index)
{
    // The index is the only input to the seed, so a given record has the same bytes in every run
    // and timings stay comparable.
    uint32_t seed = 2166136261u ^ static_cast<uint32_t>(index);
    // A linear congruential step that wraps at 32 bits. The low bits of such a generator repeat
    // quickly, so the result comes from bits 16 to 30, giving 0 to 32767.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0"
                     "\\fnil\\fcharset0 Segoe UI;}{\\f1\\fnil\\fcharset2 Symbol;}}\r\n"
                     "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
                     "\\pard\\sa200\\sl276\\slmult1\\b\\f0\\fs22\\lang9 Client ";
    rtf += QByteArray::number(index) + "\\b0\\par\r\nMain street " +
           QByteArray::number(next() % 300) + ", 1234 AB Amsterdam\\par\r\n";
    // The length is tested only between paragraphs, so a record ends on a whole paragraph, at 1900
    // bytes or somewhat past it.
    while (rtf.size() < 1900) {
        switch (next() % 5) {
        case 0:
            rtf += "{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}"
                   "\\fi-360\\li720 ";
            break;
        case 1:
            rtf += "\\i ";
            break;
        case 2:
            rtf += "\\ul ";
            break;
        default:
            break;
        }
        for (int w = 0; w < 8; ++w) {
            rtf += Words[next() % std::size(Words)];
            rtf += ' ';
        }
        rtf += "\\'80 " + QByteArray::number(next() % 1000) +
               ",00 \\'e9t\\'e9 "
               "\\u949?\\u955?\\u955?\\u951?\\u957?\\u953?\\u954?\\u940? \\i0\\ulnone\\par\r\n"
               "\\pard\\sa200\\sl276\\slmult1 ";
    }
    rtf += "}\r\n";
    return rtf;
}

const std::vector<QString>& Stored(int count)
{
    static std::vector<QString> stored;
    // The size before the push is the next index: a call for 10000 after one for 1000 adds records
    // 1000 to 9999 and keeps the earlier ones.
    while (static_cast<int>(stored.size()) < count)
        stored.push_back(CompressRtf(Record(static_cast<int>(stored.size()))));
    return stored;
}

void BM_DecompressString(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<QString>& stored = Stored(count);
    size_t chars = 0;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i)
            chars += static_cast<size_t>(DecompressString(stored[static_cast<size_t>(i)]).size());
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DecompressString)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The yardstick: the Base64 and the inflate alone.
void BM_BaselineInflateBase64(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::vector<QString>& stored = Stored(count);
    QByteArray out(64 * 1024, Qt::Uninitialized);
    size_t bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            const QByteArray packed =
                QByteArray::fromBase64(stored[static_cast<size_t>(i)].toLatin1());
            // uncompress takes this as the room in the buffer and overwrites it with the length
            // produced, so it is set again for each string.
            uLongf size = static_cast<uLongf>(out.size());
            uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                       reinterpret_cast<const Bytef*>(packed.constData()),
                       static_cast<uLong>(packed.size()));
            bytes += size;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BaselineInflateBase64)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
