/*
 * Frame preparation of the map module on the sample city: a view of 800 x
 * 480 pixels (software render mode, flat, north up) pans across the city;
 * each frame is map_BeginPreDrawMap, the area and line lists, and
 * map_EndPreDrawMap. Against GEOS doing the geometric core of the same
 * frames: an STRtree of the same data level's decoded roads and areas, built
 * once outside the timing, queried with each frame's map rectangle, every hit
 * cut with GEOSClipByRect.
 *
 *   scene-frame-<scale>       warm cache (the pan run once before timing)
 *   scene-frame-cold-<scale>  every pan from an empty cache (the GEOS side
 *                             is the same warm query: it has no cache)
 *
 * One item is one frame (label "frames"). Benchmarks are named
 * BM_<comparison>/<side> for bench/run.sh.
 */
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_city.h"
#include "Engine/data/dbl.h"
#include "Engine/data/m2dl_loader.h"
#include "Engine/frame/base/gstring.h"
#include "Engine/frame/kernel/mek.h"
#include "Engine/map/module/map.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/scene/mapobj.h"

namespace {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 480;
/* The sample city's extent and its middle row. */
constexpr tagGRECT kCity = {11860000, 57750000, 11975000, 57648000};
constexpr int32_t kRowY = 57700000;
/* Frames of a pan: the view steps a quarter of its width, at least this many. */
constexpr int32_t kMinFrames = 8;

struct City {
    bool open = false;
    tagGMAPOBJ *object = nullptr;
};

City &Scene()
{
    static City c = [] {
        City city;
        city.object = bench_city::Open(NAVI_CITY_DATA, kWidth, kHeight);
        city.open = city.object != nullptr;
        return city;
    }();
    return c;
}

int32_t LevelOf(float scale) { return scale > 40000 ? 1 : scale > 5000 ? 2 : scale > 500 ? 3 : 4; }

/* The centres of the pan at a scale value, and each frame's map rectangle. */
struct Pan {
    std::vector<std::pair<int32_t, int32_t>> centres;
    std::vector<tagGRECT> rects;
};

const Pan &PanAt(float scale)
{
    static std::map<int32_t, Pan> pans;
    Pan &p = pans[static_cast<int32_t>(scale)];
    if (!p.centres.empty()) {
        return p;
    }
    tagGMAPOBJ *o = Scene().object;
    float units = 0;
    pub_GetMapScale(scale, &units);
    pub_SclaleMap(o, units);
    pub_MoveMap(o, kCity.left, kRowY);
    const int32_t width = o->stMapRect.right - o->stMapRect.left;
    const int32_t step = std::max(width / 4, 1);
    for (int32_t x = kCity.left; x <= kCity.right || static_cast<int32_t>(p.centres.size()) < kMinFrames; x += step) {
        p.centres.push_back({x, kRowY});
        pub_MoveMap(o, x, kRowY);
        p.rects.push_back(o->stMapRect);
    }
    return p;
}

void OurPan(tagGMAPOBJ *o, const Pan &pan)
{
    void *items = nullptr;
    for (const auto &[x, y] : pan.centres) {
        pub_MoveMap(o, x, y);
        map_BeginPreDrawMap(o, 0, 0);
        benchmark::DoNotOptimize(map_GetAreaObject(o, &items));
        benchmark::DoNotOptimize(map_GetLineObject(o, &items));
        map_EndPreDrawMap(o);
    }
}

void Ours(benchmark::State &state, float scale, bool cold)
{
    City &city = Scene();
    if (!city.open || city.object == nullptr) {
        state.SkipWithError("the sample city (target navi-city) is missing");
        return;
    }
    tagGMAPOBJ *o = city.object;
    float units = 0;
    pub_GetMapScale(scale, &units);
    pub_SclaleMap(o, units);
    const Pan &pan = PanAt(scale);
    map_FreeAllMeshData();
    if (!cold) {
        OurPan(o, pan);
    }
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            map_FreeAllMeshData();
            state.ResumeTiming();
        }
        OurPan(o, pan);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pan.centres.size()));
    state.SetLabel("frames");
}

/* GEOS: the level's roads (lines) and areas (polygons) in an STRtree. */
struct GeosLevel {
    GEOSContextHandle_t ctx = nullptr;
    GEOSSTRtree *tree = nullptr;
    std::vector<GEOSGeometry *> geoms;
};

GEOSCoordSequence *Sequence(GEOSContextHandle_t ctx, const tagGPOINT *pts, uint32_t n, bool close)
{
    const uint32_t m = n + (close ? 1 : 0);
    GEOSCoordSequence *s = GEOSCoordSeq_create_r(ctx, m, 2);
    for (uint32_t i = 0; i < m; ++i) {
        const tagGPOINT &p = pts[i < n ? i : 0];
        GEOSCoordSeq_setXY_r(ctx, s, i, p.x, p.y);
    }
    return s;
}

const GeosLevel &GeosAt(int32_t level)
{
    static std::map<int32_t, GeosLevel> levels;
    GeosLevel &g = levels[level];
    if (g.ctx != nullptr) {
        return g;
    }
    g.ctx = GEOS_init_r();
    g.tree = GEOSSTRtree_create_r(g.ctx, 10);
    static const int32_t kScales[5] = {0, 100000, 10000, 1000, 100};
    void *handle = m2dl_CreateAssociationID();
    tagGVAEOBJECTID keys[64];
    const int32_t n = m2dl_GetMeshIDListByRect(kScales[level], &kCity, 64, keys);
    for (int32_t k = 0; k < n; ++k) {
        tagGMESHREQUEST request{handle, 0x9F, 1, keys[k], {}};
        tagGMESHDATA mesh{};
        if (m2dl_GetMeshData(&request, &mesh) != 0) continue;
        for (uint32_t i = 0; i < mesh.unRoadCount; ++i) {
            const tagGMESHLINE &l = mesh.pstRoads[i];
            if (l.usCount < 2 || l.pPoints == nullptr) continue;
            g.geoms.push_back(GEOSGeom_createLineString_r(
                g.ctx, Sequence(g.ctx, static_cast<const tagGPOINT *>(l.pPoints), l.usCount, false)));
        }
        for (uint32_t i = 0; i < mesh.unAreaCount; ++i) {
            const tagGMESHAREA &a = mesh.pstAreas[i];
            if (a.unCount < 4 || a.pPoints == nullptr) continue;
            // The stored ring is closed already.
            GEOSGeometry *shell = GEOSGeom_createLinearRing_r(
                g.ctx, Sequence(g.ctx, static_cast<const tagGPOINT *>(a.pPoints), a.unCount, false));
            g.geoms.push_back(GEOSGeom_createPolygon_r(g.ctx, shell, nullptr, 0));
        }
        m2dl_Free(&mesh);
    }
    m2dl_ReleaseAssociationID(handle);
    for (GEOSGeometry *geom : g.geoms) {
        GEOSSTRtree_insert_r(g.ctx, g.tree, geom, geom);
    }
    return g;
}

struct Clip {
    GEOSContextHandle_t ctx;
    const tagGRECT *rect;
    int64_t pieces;
};

void ClipHit(void *item, void *data)
{
    auto *c = static_cast<Clip *>(data);
    GEOSGeometry *cut = GEOSClipByRect_r(c->ctx, static_cast<GEOSGeometry *>(item), c->rect->left, c->rect->bottom,
                                         c->rect->right, c->rect->top);
    if (cut != nullptr) {
        c->pieces += GEOSGetNumGeometries_r(c->ctx, cut);
        GEOSGeom_destroy_r(c->ctx, cut);
    }
}

void Geos(benchmark::State &state, float scale)
{
    if (!Scene().open) {
        state.SkipWithError("the sample city (target navi-city) is missing");
        return;
    }
    const Pan &pan = PanAt(scale);
    const GeosLevel &g = GeosAt(LevelOf(scale));
    std::vector<GEOSGeometry *> boxes;
    for (const tagGRECT &r : pan.rects) {
        boxes.push_back(GEOSGeom_createRectangle_r(g.ctx, r.left, r.bottom, r.right, r.top));
    }
    for (auto _ : state) {
        int64_t pieces = 0;
        for (size_t f = 0; f < boxes.size(); ++f) {
            Clip c{g.ctx, &pan.rects[f], 0};
            GEOSSTRtree_query_r(g.ctx, g.tree, boxes[f], ClipHit, &c);
            pieces += c.pieces;
        }
        benchmark::DoNotOptimize(pieces);
    }
    for (GEOSGeometry *b : boxes) GEOSGeom_destroy_r(g.ctx, b);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pan.centres.size()));
    state.SetLabel("frames");
}

const bool kRegistered = [] {
    for (float scale : {200.0f, 2000.0f, 20000.0f}) {
        const std::string s = std::to_string(static_cast<int32_t>(scale));
        benchmark::RegisterBenchmark(("BM_scene-frame-" + s + "/ours").c_str(),
                                     [scale](benchmark::State &st) { Ours(st, scale, false); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_scene-frame-" + s + "/geos-strtree-clip").c_str(),
                                     [scale](benchmark::State &st) { Geos(st, scale); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_scene-frame-cold-" + s + "/ours").c_str(),
                                     [scale](benchmark::State &st) { Ours(st, scale, true); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("BM_scene-frame-cold-" + s + "/geos-strtree-clip").c_str(),
                                     [scale](benchmark::State &st) { Geos(st, scale); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
