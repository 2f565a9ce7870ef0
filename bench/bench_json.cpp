// The cloud side's JSON on a generated full-synchronisation reply (50 projects, their tasks and
// activities with every member of the wire record), against nlohmann::json parsing and dumping
// the same bytes in the same run.

#include "BenchSupport.h"
#include "cloud/JSON.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

namespace {

// Measures TJSON reading and writing against nlohmann::json on identical bytes. BuildReply
// assembles a reply as a tree from a fixed seed, and Reply serialises it once per size and keeps
// the bytes for the whole process. The parse benchmarks and the nlohmann dump take those bytes
// directly, while the write benchmark first loads them into a tree. All input is prepared ahead of
// the timed loops, so generation stays out of the figures.
constexpr int ProjectCount = 50;

// Sixteen entries, matching the % 16 of the descriptions below; a shorter table would be read past
// its end.
const char* const Words[] = {"review", "call",     "design", "fix",   "meeting", "draft",
                             "plan",   "estimate", "deploy", "test",  "write",   "support",
                             "travel", "invoice",  "report", "sketch"};

// Nodes are added empty and then filled through the reference Add returns, so the tree already
// owns them while their members are written.
std::unique_ptr<TJSON> BuildReply(int activities)
{
    auto reply = TJSON::CreateAs(vkObject);
    reply->WriteInteger(QStringLiteral("userid"), 17);
    reply->WriteInt64(QStringLiteral("time"), 1733900000);
    TJSON& projects = reply->Value(QStringLiteral("projects"));
    projects.SetIsNull(true);
    // The fixed seed makes every run produce the same reply, so figures from different runs
    // compare. The unsigned arithmetic wraps by definition, and each draw lies in 0 to 32767.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    // Whole division: 10,000 activities give 200 per project. A size that is not a multiple of 50
    // would yield fewer activities than the item rates count.
    const int perProject = activities / ProjectCount;
    for (int p = 0; p < ProjectCount; ++p) {
        TJSON& project = projects.Add(TJSON::CreateAs(vkObject));
        project.WriteInteger(QStringLiteral("ID"), 1000 + p);
        project.WriteString(QStringLiteral("name"), QStringLiteral("Project %1").arg(p));
        project.WriteString(QStringLiteral("attr"), QStringLiteral("Color=%1;Icon=3").arg(p));
        project.WriteString(QStringLiteral("settings"), QStringLiteral("Invoicer=1"));
        TJSON& tasks = project.Value(QStringLiteral("tasks"));
        for (int t = 0; t < 3; ++t) {
            TJSON& task = tasks.Add(TJSON::CreateAs(vkObject));
            task.WriteString(QStringLiteral("name"), QLatin1String(Words[t]));
            task.WriteInteger(QStringLiteral("id"), p * 10 + t);
            task.WriteDouble(QStringLiteral("price"), 40 + 12.5 * t);
            task.WriteInteger(QStringLiteral("tasktype"), t == 2 ? 1 : 0);
            task.WriteBoolean(QStringLiteral("isdefault"), t == 0);
            task.WriteDouble(QStringLiteral("vat"), 0.19);
        }
        TJSON& list = project.Value(QStringLiteral("activities"));
        for (int i = 0; i < perProject; ++i) {
            // One draw decides all the varying members, so they agree with each other: r % 3 == 2
            // gives task "design", price 65 and task type 1, just as the third task above.
            const uint32_t r = next();
            // Starts lie 18 hours apart plus at most 59 minutes, and an activity lasts 15 to 254
            // minutes, so those of one project ascend and never overlap.
            const int64_t start = 1546848000 + int64_t(i) * 64800 + (r % 60) * 60;
            TJSON& a = list.Add(TJSON::CreateAs(vkObject));
            // Distinct while a project holds at most 100,000 activities: project 1 starts at
            // 100001.
            a.WriteInteger(QStringLiteral("id"), p * 100000 + i + 1);
            a.WriteString(QStringLiteral("username"), r % 3 == 0
                                                          ? QStringLiteral("colleague@example.com")
                                                          : QStringLiteral("user@example.com"));
            // Sets one of the top eight bits and adds i; r % 8 == 0 gives a negative number.
            // Values this large lose their low digits if a reader passes them through a double.
            a.WriteInt64(QStringLiteral("uid"), int64_t(0x8000000000000000ull >> (r % 8)) + i);
            a.WriteInteger(QStringLiteral("project"), 1000 + p);
            a.WriteInt64(QStringLiteral("starttime"), start);
            a.WriteInt64(QStringLiteral("endtime"), start + 900 + (r % 240) * 60);
            a.WriteString(
                QStringLiteral("description"),
                QStringLiteral("%1 %2 for %3")
                    .arg(QLatin1String(Words[r % 16]), QLatin1String(Words[(r / 16) % 16]))
                    .arg(i));
            a.WriteString(QStringLiteral("taskname"), QLatin1String(Words[r % 3]));
            a.WriteDouble(QStringLiteral("price"), 40 + 12.5 * (r % 3));
            a.WriteDouble(QStringLiteral("exprice"), 0);
            a.WriteString(QStringLiteral("status"),
                          r % 6 == 0 ? QStringLiteral("Closed") : QStringLiteral("Open"));
            a.WriteInteger(QStringLiteral("statustype"), r % 6 == 0 ? 1 : 0);
            a.WriteString(QStringLiteral("invoice"),
                          r % 8 == 0 ? QStringLiteral("2023-%1").arg(r % 300) : QString());
            a.WriteInteger(QStringLiteral("tasktype"), r % 3 == 2 ? 1 : 0);
            a.WriteBoolean(QStringLiteral("deleted"), r % 50 == 0);
            a.WriteBoolean(QStringLiteral("active"), false);
            a.WriteNull(QStringLiteral("synccode"));
        }
    }
    return reply;
}

// The returned reference stays valid when another size is added later, since a std::map does not
// move its elements.
const QByteArray& Reply(int activities)
{
    static std::map<int, QByteArray> cache;
    auto [it, added] = cache.try_emplace(activities);
    if (added)
        it->second = BuildReply(activities)->ToUtf8();
    return it->second;
}

// Every object's name index, as the merge builds them by reading members by name.
void IndexAll(const TJSON& node)
{
    if (node.Kind() == vkObject)
        node.CreateListIndex();
    for (int i = 0; i < node.Count(); ++i)
        IndexAll(node.Item(i));
}

void BM_JsonParse(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    const QByteArray& bytes = Reply(activities);
    for (auto _ : state) {
        auto tree = TJSON::Create();
        tree->LoadFromUtf8(bytes);
        // Counted in the parse time, because nlohmann's default objects are ordered maps that can
        // already be searched by name once parsed.
        IndexAll(*tree);
        benchmark::DoNotOptimize(tree.get());
        // The tree is released while the clock stands; left to the end of the loop body, its
        // destruction would be timed.
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * activities);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_JsonWrite(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    auto tree = TJSON::Create();
    tree->LoadFromUtf8(Reply(activities));
    // Outlives the loop because the byte rate needs the length of the last output.
    QByteArray bytes;
    for (auto _ : state) {
        bytes = tree->ToUtf8();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * activities);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_BaselineNlohmannParse(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    const QByteArray& bytes = Reply(activities);
    for (auto _ : state) {
        // Held by pointer so that it can be released untimed, as the TJSON tree is.
        auto tree = std::make_unique<nlohmann::json>(
            nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size()));
        benchmark::DoNotOptimize(tree.get());
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * activities);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_BaselineNlohmannDump(benchmark::State& state)
{
    const int activities = static_cast<int>(state.range(0));
    const QByteArray& source = Reply(activities);
    const nlohmann::json tree =
        nlohmann::json::parse(source.constData(), source.constData() + source.size());
    std::string bytes;
    for (auto _ : state) {
        bytes = tree.dump();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * activities);
    // Counts nlohmann's own output, whose length may differ from the source where numbers are
    // written differently.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

} // namespace

BENCHMARK(BM_JsonParse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
// The baselines run at the full size only, so compare them with the 100,000 rows above; the
// smaller size there shows growth.
BENCHMARK(BM_BaselineNlohmannParse)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineNlohmannDump)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv);
}
