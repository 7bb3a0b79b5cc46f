// The guidance kernel's position tick on long routes, against the usual way
// to find a car on a route: a Boost.Geometry R-tree of the route's segments
// queried for the nearest segment of each fix.
//
//   guide_tick_on_route/<roads>/ours          one full tick of guide_SetLocInfo
//                                             (match and progress) per fix
//                                             along the route with 5 m noise
//   guide_tick_on_route/<roads>/boost-rtree   nearest segment of the same fixes
//   guide_tick_off_route/<roads>/...          the same fixes 300 m off the
//                                             route, the car tracked up to the
//                                             fix's place on the route (the
//                                             progress of the on-route fix is
//                                             put back before each tick): the
//                                             route search looks wide on every
//                                             fix
//   guide_start/ours/10000                    route start (bench_guide_start.inc)
//
// Routes are zigzags of 1,000 and 10,000 roads of 20 points (tests/guide's
// helpers). The R-tree is built once over the same segments in map units with
// x scaled by cos(latitude) (quadratic<16>). The fixes are prepared before the
// timing. The tick's callees that belong to the voice prompts and the route
// lists (prompt dispatcher, time table, action look-ups, the junction view,
// the simulator's test) are wrapped to plain look-ups (-Wl,--wrap, see CMakeLists.txt), so
// that the figure is the tracking's own and not the recording stand-ins'.
#include <benchmark/benchmark.h>

// Boost 1.74's geometry includes a header it marks deprecated.
#define BOOST_ALLOW_DEPRECATED_HEADERS
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "Engine/guide/kernel/guide.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "Engine/guide/kernel/rsx_sound.h"
#include "Engine/guide/maneuvercodes.h"
#include "bench/bench_main.h"
#include "tests/fakes/fake_recorder.h"
#include "tests/guide/guide_fixture.h"

// ---- Wrapped callees -------------------------------------------------------------------------

extern "C" {
int32_t __wrap_RouteSouEx_GetCurSound(tagGUIDEROUTE *, tagVMNAVIINFO *, int32_t, GCHAR *, tagVMPROMPTREC *)
{
    return GUIDE_FAIL;
}
int32_t __wrap_RouteMap_UpdateTimeInfo(tagGUIDEROUTE *) { return GUIDE_OK; }
int32_t __wrap_RouteMap_GetCarToNodeTime(tagGUIDEROUTE *, int32_t) { return 0; }
// Seconds at 50 km/h (the stand-in's model, without its log).
int32_t __wrap_RouteMap_GetEstimateTime(const tagGUIDEROADEX *, int32_t metres, int32_t)
{
    return metres > 0 ? metres * 18 / 250 : 0;
}
int32_t __wrap_sim_IsSimulating(void) { return 0; }
int32_t __wrap_RouteSouEx_GetActionSouType(int32_t action)
{
    return action >= 0 && action < navi::maneuvercodes::kActionCount
               ? navi::maneuvercodes::actionTypeOf(static_cast<uint16_t>(action))
               : 0;
}
uint16_t __wrap_RouteSouEx_GetTurnImgID(int32_t action)
{
    return __wrap_RouteSouEx_GetActionSouType(action) != 0 ? static_cast<uint16_t>(action) : 0;
}
int32_t __wrap_RouteSouEx_GetRepDisIdx(uint8_t, int32_t) { return 0; }
// The junction view is not built (the stand-in's answer, without its log).
int32_t __wrap_RouteMap_Zoom(tagGUIDEROUTE *, tagVMZOOMBLOCK *, int32_t) { return GUIDE_FAIL; }
int32_t __wrap_RouteMap_LoadZoomPic(tagGUIDEROADEX *) { return GUIDE_OK; }
// Closing the view clears its block (the product's answer, without the
// stand-in's log).
int32_t __wrap_RouteMap_FreeZoom(tagVMZOOMBLOCK *zoom)
{
    if (g_pstGuideParam != nullptr) g_pstGuideParam->ucZoomShown = 0;
    if (g_pstGuideInfo != nullptr) g_pstGuideInfo->nZoomCloseDis = 0;
    if (zoom == nullptr) return GUIDE_FAIL;
    std::memset(zoom, 0, sizeof(*zoom));
    zoom->nRoad = -1;
    return GUIDE_OK;
}
}

#include "bench/bench_guide_start.inc"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
namespace gt = navi::guidetest;

using Point = bg::model::point<double, 2, bg::cs::cartesian>;
using Segment = bg::model::segment<Point>;
using Tree = bgi::rtree<Segment, bgi::quadratic<16>>;

constexpr int32_t kPointsPerRoad = 20;
constexpr int32_t kFixes = 4000;            // full ticks prepared per route
constexpr double kOffRouteMetres = 300.0;

// Where the car was on the route when it left it.
struct Left {
    int32_t road = 0;
    int32_t seg = 0;
    tagGUIDEROAD *pstRoad = nullptr;
    tagGUIDEROADEX *pstEntry = nullptr;
    int32_t segDis = 0;
    int32_t carDis = 0;
};

struct Fixture {
    gt::RoutePtr route;
    std::vector<tagVMCARLOC> onRoute;
    std::vector<tagVMCARLOC> offRoute;
    std::vector<Left> left;             // one per off-route fix, filled on first use
    std::unique_ptr<Tree> tree;
    double scale = 1.0;     // cos(latitude) of the route's origin
};

Point scaled(const Fixture &f, int32_t x, int32_t y)
{
    return Point(static_cast<double>(x) * f.scale, static_cast<double>(y));
}

Fixture &fixture(int32_t roads)
{
    static std::map<int32_t, std::unique_ptr<Fixture>> cache;
    std::unique_ptr<Fixture> &slot = cache[roads];
    if (slot) return *slot;
    slot = std::make_unique<Fixture>();
    Fixture &f = *slot;
    f.route = gt::buildRoute(gt::zigzagRoute(roads, kPointsPerRoad));
    if (!f.route) return f;
    f.scale = std::cos(gt::kOrigin.y / 1e6 * 3.14159265358979323846 / 180.0);
    // One full tick a second: every fifth step of the walk.
    gt::CarWalk walk(*f.route, 50.0, 200, 5.0, 5);
    gt::CarStep s;
    while (static_cast<int32_t>(f.onRoute.size()) < kFixes && walk.next(&s)) {
        if (s.intermediate != 0) continue;
        f.onRoute.push_back(s.loc);
        tagVMCARLOC off = s.loc;
        const tagGPOINT p = gt::offset({s.loc.x, s.loc.y, 0}, -kOffRouteMetres * 0.6, kOffRouteMetres * 0.8);
        off.x = p.x;
        off.y = p.y;
        off.stRoadID = tagGVAEOBJECTID{};
        f.offRoute.push_back(off);
    }
    std::vector<Segment> segments;
    for (int32_t i = 0; i < f.route->nRoadCount; ++i) {
        const tagGUIDEROAD &road = f.route->stMem.pstRoads[i];
        for (int32_t k = 0; k + 1 < road.usPointCount; ++k)
            segments.emplace_back(scaled(f, road.pstPoints[k].x, road.pstPoints[k].y),
                                  scaled(f, road.pstPoints[k + 1].x, road.pstPoints[k + 1].y));
    }
    f.tree = std::make_unique<Tree>(segments);
    return f;
}

// Full ticks over the prepared fixes; guidance restarts (outside the timing)
// when the fixes run out, so that the car is where the fixes are.
void tickOurs(benchmark::State &state, bool onRoute)
{
    Fixture &f = fixture(static_cast<int32_t>(state.range(0)));
    const std::vector<tagVMCARLOC> &fixes = onRoute ? f.onRoute : f.offRoute;
    if (!f.route || fixes.empty() || guide_Init(nullptr) != GUIDE_OK) {
        state.SkipWithError("no route");
        return;
    }
    uint32_t time = 0;
    tagVMGUIDEPROGRESS &progress = g_pstGuideState->stProgress;
    if (!onRoute && f.left.empty()) {
        // The progress of each on-route fix, for the car that leaves there.
        guide_StartGuide(f.route.get());
        for (const tagVMCARLOC &fix : f.onRoute) {
            tagVMCARLOC car = fix;
            time += 1000;
            guide_SetLocInfo(time, &car, nullptr, 0);
            f.left.push_back({progress.nRoad, progress.nSeg, progress.pstRoad, progress.pstEntry, progress.nSegDis,
                              progress.nCarDis});
        }
        navi::fake::reset();
    }
    guide_StartGuide(f.route.get());
    size_t next = 0;
    int64_t matched = 0;
    for (auto _ : state) {
        if (next == fixes.size()) {
            state.PauseTiming();
            guide_StartGuide(f.route.get());
            navi::fake::reset();
            next = 0;
            state.ResumeTiming();
        }
        if (!onRoute) {
            const Left &l = f.left[next];
            progress.nRoad = l.road;
            progress.nSeg = l.seg;
            progress.pstRoad = l.pstRoad;
            progress.pstEntry = l.pstEntry;
            progress.nSegDis = l.segDis;
            progress.nCarDis = l.carDis;
        }
        tagVMCARLOC car = fixes[next++];
        time += 1000;
        matched += guide_SetLocInfo(time, &car, nullptr, 0) == GUIDE_OK;
    }
    state.counters["matched"] = benchmark::Counter(static_cast<double>(matched), benchmark::Counter::kAvgIterations);
    guide_StopGuide();
    guide_Uninit();
    navi::fake::reset();
}

void tickRtree(benchmark::State &state, bool onRoute)
{
    Fixture &f = fixture(static_cast<int32_t>(state.range(0)));
    const std::vector<tagVMCARLOC> &fixes = onRoute ? f.onRoute : f.offRoute;
    if (!f.route || fixes.empty()) {
        state.SkipWithError("no route");
        return;
    }
    size_t next = 0;
    std::vector<Segment> hit;
    for (auto _ : state) {
        if (next == fixes.size()) next = 0;
        const tagVMCARLOC &car = fixes[next++];
        hit.clear();
        f.tree->query(bgi::nearest(scaled(f, car.x, car.y), 1), std::back_inserter(hit));
        benchmark::DoNotOptimize(hit.data());
    }
}

void BM_guide_tick_on_route_ours(benchmark::State &state) { tickOurs(state, true); }
void BM_guide_tick_on_route_rtree(benchmark::State &state) { tickRtree(state, true); }
void BM_guide_tick_off_route_ours(benchmark::State &state) { tickOurs(state, false); }
void BM_guide_tick_off_route_rtree(benchmark::State &state) { tickRtree(state, false); }

BENCHMARK(BM_guide_tick_on_route_ours)->Name("BM_guide_tick_on_route/ours")->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_guide_tick_on_route_rtree)->Name("BM_guide_tick_on_route/boost-rtree")->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_guide_tick_off_route_ours)->Name("BM_guide_tick_off_route/ours")->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_guide_tick_off_route_rtree)->Name("BM_guide_tick_off_route/boost-rtree")->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    return navi::bench::RunComparisons(argc, argv, [] {});
}
