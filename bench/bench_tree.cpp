// Save and load of the tree document in both file forms, against the fastest common XML parser
// and bare zlib inflation on the same bytes. The load benchmarks also report the memory of the
// loaded tree against the XML file's size.

#include "BenchSupport.h"
#include "BenchTreeData.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

struct TBenchInput
{
    TTreeFilerNode tree;
    QByteArray xml;
    QByteArray binary;
};

const TBenchInput& Input(int activities)
{
    static std::map<int, std::unique_ptr<TBenchInput>> cache;
    auto& slot = cache[activities];
    if (!slot) {
        slot = std::make_unique<TBenchInput>();
        BuildBenchTree(slot->tree, activities);
        if (!slot->tree.SaveToXMLBytes(slot->xml) || !slot->tree.SaveToBinaryBytes(slot->binary))
            std::abort();
    }
    return *slot;
}

int64_t StatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix(key);
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stoll(line.substr(prefix.size()));
    return 0;
}

// Heap held by the loaded tree, and the peak of resident memory added while loading it
// (parser buffers included), both measured once outside the timed loop.
template <typename Load>
void ReportMemory(benchmark::State& state, const TBenchInput& input, Load&& load)
{
    malloc_trim(0);
    const size_t heapBefore = HeapInUse();
    const int64_t rssBefore = StatusKb("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak restarts from here
    auto tree = std::make_unique<TTreeFilerNode>();
    if (!load(*tree))
        std::abort();
    const int64_t peak = StatusKb("VmHWM:");
    const double treeBytes = static_cast<double>(HeapInUse() - heapBefore);
    const double xmlBytes = static_cast<double>(input.xml.size());
    state.counters["XmlBytes"] = xmlBytes;
    state.counters["TreeBytes"] = treeBytes;
    state.counters["TreePerXml"] = treeBytes / xmlBytes;
    state.counters["PeakPerXml"] = static_cast<double>(peak - rssBefore) * 1024.0 / xmlBytes;
}

// Saves of the input's tree in one form; Bytes is the size of that form.
template <class TSave>
void TimeSaves(benchmark::State& state, const TBenchInput& input, TSave save, qsizetype bytes)
{
    TCpuCounter cpu(state);
    for (auto _ : state) {
        QByteArray out;
        if (!save(input.tree, out))
            state.SkipWithError("save failed");
        benchmark::DoNotOptimize(out.data());
    }
    cpu.Report();
    state.SetBytesProcessed(state.iterations() * bytes);
}

// Loads, each into a fresh tree whose freeing is not timed; Bytes is the size of the form
// read.
template <typename Load>
void TimeLoads(benchmark::State& state, const TBenchInput& input, Load&& load, qsizetype bytes)
{
    ReportMemory(state, input, load);
    TCpuCounter cpu(state);
    for (auto _ : state) {
        auto node = std::make_unique<TTreeFilerNode>();
        if (!load(*node))
            state.SkipWithError("load failed");
        cpu.Pause();
        node.reset();
        cpu.Resume();
    }
    cpu.Report();
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_TreeSaveXml(benchmark::State& state)
{
    const TBenchInput& input = Input(static_cast<int>(state.range(0)));
    TimeSaves(
        state, input,
        [](const TTreeFilerNode& tree, QByteArray& out) { return tree.SaveToXMLBytes(out); },
        input.xml.size());
}

void BM_TreeLoadXml(benchmark::State& state)
{
    const TBenchInput& input = Input(static_cast<int>(state.range(0)));
    auto load = [&](TTreeFilerNode& node) { return node.LoadFromXMLBytes(input.xml, false); };
    TimeLoads(state, input, load, input.xml.size());
}

void BM_TreeSaveBinary(benchmark::State& state)
{
    const TBenchInput& input = Input(static_cast<int>(state.range(0)));
    TimeSaves(
        state, input,
        [](const TTreeFilerNode& tree, QByteArray& out) { return tree.SaveToBinaryBytes(out); },
        input.binary.size());
}

void BM_TreeLoadBinary(benchmark::State& state)
{
    const TBenchInput& input = Input(static_cast<int>(state.range(0)));
    auto load = [&](TTreeFilerNode& node) { return node.LoadFromBinaryBytes(input.binary); };
    TimeLoads(state, input, load, input.binary.size());
}

void BM_BaselinePugixmlParse(benchmark::State& state)
{
    const TBenchInput& input = Input(static_cast<int>(state.range(0)));
    TCpuCounter cpu(state);
    for (auto _ : state) {
        auto doc = std::make_unique<pugi::xml_document>();
        const pugi::xml_parse_result result =
            doc->load_buffer(input.xml.constData(), static_cast<size_t>(input.xml.size()));
        if (!result)
            state.SkipWithError("parse failed");
        cpu.Pause();
        doc.reset();
        cpu.Resume();
    }
    cpu.Report();
    state.SetBytesProcessed(state.iterations() * input.xml.size());
}

// Inflation alone, into a reused buffer: the floor under any binary load.
void BM_BaselineInflate(benchmark::State& state)
{
    const TBenchInput& input = Input(static_cast<int>(state.range(0)));
    std::vector<unsigned char> out(256 * 1024);
    int64_t inflated = 0;
    TCpuCounter cpu(state);
    for (auto _ : state) {
        z_stream z = {};
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.binary.constData()));
        z.avail_in = static_cast<uInt>(input.binary.size());
        int rc = Z_OK;
        inflated = 0;
        while (rc == Z_OK) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            inflated += static_cast<int64_t>(out.size() - z.avail_out);
        }
        inflateEnd(&z);
        if (rc != Z_STREAM_END)
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    cpu.Report();
    state.counters["InflatedBytes"] = static_cast<double>(inflated);
    state.SetBytesProcessed(state.iterations() * input.binary.size());
}

} // namespace

BENCHMARK(BM_TreeSaveXml)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeLoadXml)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeSaveBinary)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeLoadBinary)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselinePugixmlParse)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineInflate)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // As in the program: every XML document is written in UTF-8.
    TreeFilerUTF8Mode = true;
    return RunBenchmarks(argc, argv);
}
