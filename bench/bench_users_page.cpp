// The users page filled from a "listGroups" reply of 1,000 and 10,000 users in 20 groups (both
// grids, the group tints) and its search keeping a tenth of 10,000 users, beside the activity
// table's fill by value name of 10,000 rows as the yardstick, in the same run.

#include "BenchSupport.h"
#include "GridFillYardstick.h"
#include "cloud/JSON.h"
#include "cloud/ui/HourvaneUserManagement.h"
#include "controls/HourvaneShell.h"
#include "core/model/HourvaneUnit.h"
#include "grid/FloatGrid.h"

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Group IDs run from 1 to this number, and BuildReply also uses it to spread the users over the
// groups.
constexpr int Groups = 20;

// The power administrator's reply; every tenth user's name holds "tenth".
std::unique_ptr<TJSON> BuildReply(int users)
{
    auto reply = TJSON::CreateAs(vkObject);
    TJSON& groups = reply->AddNew(vkArray, QStringLiteral("Groups"));
    for (int g = 1; g <= Groups; ++g) {
        TJSON& group = groups.AddNew(vkObject);
        group.WriteInteger(QStringLiteral("ID"), g);
        group.WriteString(QStringLiteral("Name"), QStringLiteral("Group %1").arg(g));
        group.WriteInteger(QStringLiteral("color"), 0x102030 * g);
        group.WriteInteger(QStringLiteral("maxUsers"), users);
        group.WriteString(QStringLiteral("owner"), QStringLiteral("Owner"));
    }
    TJSON& list = reply->AddNew(vkArray, QStringLiteral("Users"));
    for (int u = 1; u <= users; ++u) {
        TJSON& user = list.AddNew(vkObject);
        user.WriteInteger(QStringLiteral("ID"), u);
        user.WriteString(QStringLiteral("email"), QStringLiteral("user%1@example.org").arg(u));
        // Only the name carries the searched word, as the e-mails all begin with "user". 10,000
        // users give 1,000 matches: 10, 20 and so on up to 10,000.
        user.WriteString(QStringLiteral("name"), u % 10 == 0 ? QStringLiteral("Tenth %1").arg(u)
                                                             : QStringLiteral("User %1").arg(u));
        user.WriteInteger(QStringLiteral("status"), u % 13 == 0 ? 0 : 1);
        user.WriteInteger(QStringLiteral("role"), 10);
        user.WriteString(QStringLiteral("lastlogin"), QStringLiteral("2026-11-30 08:15:00"));
        // The remainder runs from 0 to 20, so some users belong to no listed group: user 20 is in
        // group 20, user 21 gets 0 and user 22 is in group 1.
        user.WriteInteger(QStringLiteral("groupID"), u % (Groups + 1));
        user.WriteInteger(QStringLiteral("norecords"), u);
        user.WriteInteger(QStringLiteral("notransactions"), 2 * u);
        user.WriteInt64(QStringLiteral("datatransfer"), int64_t(u) * 1000);
    }
    return reply;
}

struct TPageSetup
{
    // Must stay declared before Page, whose constructor takes it: members are built in this order
    // and destroyed in reverse, so the shell outlives the page.
    THourvaneIdleShell Shell;
    THVANUsersFrame Page{Shell, *GetHourvane(), TUsersPageServices()};
};

void BM_GridFillByValueName(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const TGridStrings tasks = Tasks();
    for (auto _ : state) {
        // A fresh grid for each pass, so its construction, set-up and destruction are timed along
        // with the fill.
        TFloatGridModel grid;
        Configure(grid, tasks);
        Fill(grid, rows);
        benchmark::DoNotOptimize(grid.Cells(1, rows));
    }
}
BENCHMARK(BM_GridFillByValueName)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_UsersPageFill(benchmark::State& state)
{
    const auto reply = BuildReply(static_cast<int>(state.range(0)));
    TPageSetup setup;
    // Filled once before the timing starts, so the loop measures refilling a page that already has
    // rows and leaves out the cost of the very first fill.
    setup.Page.FillFromReply(reply.get());
    for (auto _ : state)
        benchmark::DoNotOptimize(setup.Page.FillFromReply(reply.get()));
}
BENCHMARK(BM_UsersPageFill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_UsersFilter(benchmark::State& state)
{
    const auto reply = BuildReply(static_cast<int>(state.range(0)));
    TPageSetup setup;
    setup.Page.FillFromReply(reply.get());
    auto* search = setup.Page.findChild<QLineEdit*>(QStringLiteral("edSearch"));
    int shown = 0;
    for (auto _ : state) {
        search->setText(QStringLiteral("tenth"));
        // Called directly, so the filtering falls inside the timed part whatever the text change
        // sets off by itself.
        setup.Page.ApplyUserFilter();
        shown = static_cast<int>(
            setup.Page.findChild<TFloatGrid*>(QStringLiteral("fgUsers"))->RowCount());
        // Bringing back the full list is not timed, and it makes each pass start from all users
        // again.
        state.PauseTiming();
        search->clear();
        setup.Page.ApplyUserFilter();
        state.ResumeTiming();
    }
    // One grid row is left out of the figure: a RowCount of 1,001 is reported as 1,000.
    state.counters["shown"] = shown - 1;
}
BENCHMARK(BM_UsersFilter)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int result = RunBenchmarks(argc, argv);
    // Done while the QApplication still exists, as that is a local of main and goes only at the
    // return.
    DestroyHourvane();
    return result;
}
