// Route times after a traffic change, on a long route:
//
//   route_time_table/ours/10000      one traffic update of a 10,000-road route
//                                    (every road's state asked, 100 events
//                                    attached, congestion sections made) and
//                                    the time-table rebuild it ends with
//   route_time_table_rebuild/ours/10000
//                                    the time-table rebuild alone (the car
//                                    half-way along the guided route)
//
// No peer: the figures are our own (the target is under 10 ms for the update
// with its rebuild). The route is a zigzag of tests/guide's helpers; a
// seventh of the roads are slow or congested, every 97th road carries an
// event. The clock reads 08:15 so that the rush-hour rule runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/kernel/routemap.h"
#include "Engine/traffic/traffic_services.h"
#include "bench/bench_main.h"
#include "tests/guide/guide_fixture.h"

namespace {

std::vector<tagTRAFEVENTREC> g_events;

}  // namespace

extern "C" int32_t loc_GetDateTime(int32_t *dateTime)
{
    const int32_t dt[6] = {2026, 12, 14, 8, 15, 0};
    std::memcpy(dateTime, dt, sizeof(dt));
    return 0;
}

// Roads whose object id is a multiple of 7 are congested, the next one slow.
extern "C" int32_t traf_GetRoadState(uint32_t word0, uint32_t word1, uint32_t word2, tagGROADSTATE *out)
{
    (void)word0;
    (void)word1;
    out->nSpeed = 0;
    out->cState = word2 % 7 == 0 ? 4 : word2 % 7 == 1 ? 3 : 1;
    return 0;
}

extern "C" int32_t traf_GetEventInfo(void *events, int32_t *count)
{
    *static_cast<tagTRAFEVENTREC **>(events) = g_events.data();
    *count = static_cast<int32_t>(g_events.size());
    return g_events.empty() ? 1 : 0;
}

namespace {

using namespace navi::guidetest;

struct Fixture {
    std::unique_ptr<tagVMGUIDEPARAM> param{new tagVMGUIDEPARAM()};
    std::unique_ptr<tagVMGUIDEDATAEX> dataEx{new tagVMGUIDEDATAEX()};
    std::unique_ptr<tagVMGUIDESTATE> state{new tagVMGUIDESTATE()};
    RoutePtr route;
};

Fixture &fixture(int32_t roads)
{
    static Fixture f;
    if (f.route != nullptr && f.route->nRoadCount == roads) return f;
    g_pstGuideParam = f.param.get();
    g_pstGuideDataEx = f.dataEx.get();
    g_pstGuideState = f.state.get();
    GuidePro_InitSpeed();
    f.route = buildRoute(zigzagRoute(roads, 4));
    if (f.route == nullptr || GuidePro_GuideRouteExInit(f.route.get()) != GUIDE_OK) {
        f.route.reset();
        return f;
    }
    g_events.clear();
    for (int32_t k = 0; k < roads; k += 97) {
        tagTRAFEVENTREC e{};
        e.nFirst = 1000 + k;
        e.stRoadID = f.route->pstEx->pstRoads[k].pstRoad->stKey;
        g_events.push_back(e);
        if (g_events.size() == 100) break;
    }
    // The car half-way along the route.
    const tagGUIDEROADEX &half = f.route->pstEx->pstRoads[roads / 2];
    f.dataEx->pstRoute = f.route.get();
    f.state->stProgress.nRoad = roads / 2;
    f.state->stProgress.nCarDis = half.nStartDis + half.pstRoad->usLength / 2;
    return f;
}

void BM_route_time_table_ours(benchmark::State &state)
{
    Fixture &f = fixture(static_cast<int32_t>(state.range(0)));
    if (f.route == nullptr) {
        state.SkipWithError("no route");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(RouteMap_UpdateTrafficInfo(f.route.get()));
}

void BM_route_time_table_rebuild_ours(benchmark::State &state)
{
    Fixture &f = fixture(static_cast<int32_t>(state.range(0)));
    if (f.route == nullptr) {
        state.SkipWithError("no route");
        return;
    }
    RouteMap_UpdateTrafficInfo(f.route.get());
    for (auto _ : state) benchmark::DoNotOptimize(RouteMap_UpdateTimeInfo(f.route.get()));
}

BENCHMARK(BM_route_time_table_ours)->Name("BM_route_time_table/ours")->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_route_time_table_rebuild_ours)
    ->Name("BM_route_time_table_rebuild/ours")
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    return navi::bench::RunComparisons(argc, argv, [] {});
}
