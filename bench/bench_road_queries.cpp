/*
 * Road queries of the map module on the sample city: 5,000 random points of
 * the city (fixed seed), each asked once per run, with the mesh cache warm
 * (the run done once before timing).
 *
 *   scene-bind     road binding, mode 2 (nearest road of any kind, no
 *                  heading, one result): mapinfo_GetBindRoad
 *   scene-road-at  the road under a point of a view above scale value 500
 *                  (mapinfo_GetOneRoadInfo; every point new, so no cache hit)
 *
 * Against GEOS: an STRtree (node capacity 10) of the same decoded level-4
 * roads (those binding may take for scene-bind, all for scene-road-at), built
 * once outside the timing, asked GEOSSTRtree_nearest_generic_r with the
 * point-to-line distance of GEOS in map units.
 *
 * One item is one query (label "queries"). Benchmarks are named
 * BM_<comparison>/<side> for bench/run.sh.
 */
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_city.h"
#include "Engine/data/dbl.h"
#include "Engine/data/dbl_loaders.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/data/roadcodes.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/mapbind.h"
#include "Engine/map/module/mapinfo.h"
#include "Engine/map/scene/mapobj.h"

namespace {

namespace rc = navi::roadcodes;

constexpr int32_t kPoints = 5000;
constexpr uint32_t kSeed = 240613;
/* The sample city's extent; the roads of this extent grown by the binding's
 * square are the peer's. */
constexpr tagGRECT kCity = {11860000, 57750000, 11975000, 57648000};
constexpr int32_t kGrow = 30000;

struct City {
    bool open = false;
    tagGMAPOBJ *object = nullptr;
    std::vector<tagGPOINT> points;
};

City &Scene()
{
    static City c = [] {
        City city;
        city.object = bench_city::Open(NAVI_CITY_DATA, 800, 480);
        city.open = city.object != nullptr;
        if (city.open) {
            float units = 0;
            pub_GetMapScale(1000.0f, &units);
            pub_SclaleMap(city.object, units);
        }
        std::mt19937 rng(kSeed);
        std::uniform_int_distribution<int32_t> ux(kCity.left, kCity.right);
        std::uniform_int_distribution<int32_t> uy(kCity.bottom, kCity.top);
        for (int32_t i = 0; i < kPoints; ++i) {
            const int32_t x = ux(rng);
            city.points.push_back({x, uy(rng), 0});
        }
        return city;
    }();
    return c;
}

void BindAll(const City &c)
{
    tagGMAPBINDREQUEST q{};
    q.nMode = GMAP_BIND_ANY;
    q.nHeading = GMAP_BIND_NO_HEADING;
    q.nMost = 1;
    for (const tagGPOINT &p : c.points) {
        q.nX = p.x;
        q.nY = p.y;
        tagGMAPBINDROAD *out = nullptr;
        benchmark::DoNotOptimize(mapinfo_GetBindRoad(&q, &out));
        benchmark::DoNotOptimize(out);
    }
}

void RoadAtAll(const City &c)
{
    tagGMAPROADINFO info{};
    for (const tagGPOINT &p : c.points) {
        benchmark::DoNotOptimize(mapinfo_GetOneRoadInfo(c.object, p.x, p.y, 0, &info));
    }
}

void Ours(benchmark::State &state, void (*run)(const City &))
{
    const City &c = Scene();
    if (!c.open || c.object == nullptr) {
        state.SkipWithError("the sample city (target navi-city) is missing");
        return;
    }
    run(c);  // warm the mesh cache
    for (auto _ : state) {
        run(c);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.SetLabel("queries");
}

/* GEOS: the decoded level-4 roads of the grown city in an STRtree. */
struct GeosRoads {
    GEOSContextHandle_t ctx = nullptr;
    GEOSSTRtree *tree = nullptr;
    std::vector<GEOSGeometry *> roads;
    std::vector<GEOSGeometry *> points;
};

const GeosRoads &GeosAt(bool bindableOnly)
{
    static GeosRoads sets[2];
    GeosRoads &g = sets[bindableOnly ? 1 : 0];
    if (g.ctx != nullptr) {
        return g;
    }
    g.ctx = GEOS_init_r();
    g.tree = GEOSSTRtree_create_r(g.ctx, 10);
    const tagGRECT grown = {kCity.left - kGrow, kCity.top + kGrow, kCity.right + kGrow, kCity.bottom - kGrow};
    void *handle = m2dl_CreateAssociationID();
    std::vector<tagGVAEOBJECTID> keys(512);
    const int32_t n = m2dl_GetMeshIDListByRect(100, &grown, static_cast<int32_t>(keys.size()), keys.data());
    for (int32_t k = 0; k < n; ++k) {
        tagGMESHREQUEST request{handle, 0x9F, 1, keys[k], {}};
        tagGMESHDATA mesh{};
        if (m2dl_GetMeshData(&request, &mesh) != 0) continue;
        for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
            const tagGMESHLINE &l = mesh.pstRoads[i];
            if (l.usCount < 1 || l.pPoints == nullptr ||
                (bindableOnly && (!rc::bindingCandidate(l.ucFlags) || rc::bindingDirection(l.ucFlags) == rc::kDirClosed))) {
                continue;
            }
            const auto *pts = static_cast<const tagGPOINT *>(l.pPoints);
            const uint32_t m = l.usCount < 2 ? 2u : l.usCount;
            GEOSCoordSequence *s = GEOSCoordSeq_create_r(g.ctx, m, 2);
            for (uint32_t p = 0; p < m; ++p) {
                const tagGPOINT &pt = pts[p < l.usCount ? p : 0];
                GEOSCoordSeq_setXY_r(g.ctx, s, p, pt.x, pt.y);
            }
            g.roads.push_back(GEOSGeom_createLineString_r(g.ctx, s));
        }
        m2dl_Free(&mesh);
    }
    m2dl_ReleaseAssociationID(handle);
    for (GEOSGeometry *road : g.roads) {
        GEOSSTRtree_insert_r(g.ctx, g.tree, road, road);
    }
    for (const tagGPOINT &p : Scene().points) {
        g.points.push_back(GEOSGeom_createPointFromXY_r(g.ctx, p.x, p.y));
    }
    return g;
}

struct Ctx {
    GEOSContextHandle_t ctx;
};

int Distance(const void *item1, const void *item2, double *distance, void *data)
{
    auto *c = static_cast<Ctx *>(data);
    return GEOSDistance_r(c->ctx, static_cast<const GEOSGeometry *>(item1), static_cast<const GEOSGeometry *>(item2),
                          distance);
}

void Geos(benchmark::State &state, bool bindableOnly)
{
    if (!Scene().open) {
        state.SkipWithError("the sample city (target navi-city) is missing");
        return;
    }
    const GeosRoads &g = GeosAt(bindableOnly);
    Ctx c{g.ctx};
    for (auto _ : state) {
        for (GEOSGeometry *p : g.points) {
            benchmark::DoNotOptimize(GEOSSTRtree_nearest_generic_r(g.ctx, g.tree, p, p, Distance, &c));
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.SetLabel("queries");
}

const bool kRegistered = [] {
    benchmark::RegisterBenchmark("BM_scene-bind/ours", [](benchmark::State &st) { Ours(st, BindAll); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_scene-bind/geos-strtree-nearest", [](benchmark::State &st) { Geos(st, true); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_scene-road-at/ours", [](benchmark::State &st) { Ours(st, RoadAtAll); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_scene-road-at/geos-strtree-nearest",
                                 [](benchmark::State &st) { Geos(st, false); })
        ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
