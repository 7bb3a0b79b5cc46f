// The route's display objects of one frame for a cross-city route of the
// sample city (software render mode, 800 x 480, flat, north up, the car
// half-way along the route):
//
//   route-objects-whole/ours       the path object at the smallest level
//                                  scale value that shows the whole route
//   route-objects-street/ours      ... at scale value 200, centred on the car
//   .../geos-clip                  GEOS cutting the same route, projected to
//                                  drawing coordinates once outside the
//                                  timing, to the view's drawing rectangle
//                                  (GEOSClipByRect) and reading the pieces'
//                                  points
//
// Ours does more than the peer (block and road culling, thinning, the
// projection, the car split, the marks, the direction arrows, the copy into
// the frame arena); the peer does the geometric core only. Run by hand, the
// program prints "route objects (<view>): ours <v> us, geos clip <v> us,
// ratio <x>" (target: ratio at least 2).
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Engine/guide/kernel/guidepro.h"
#include "Engine/guide/routemap/routemap_view.h"
#include "Engine/map/module/map.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/scene/transform.h"
#include "bench/bench_main.h"
#include "tests/guide/guide_fixture.h"

namespace {

namespace gt = navi::guidetest;

constexpr float kLevelScales[] = {15, 25, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 40000, 100000, 200000};
constexpr uint32_t kArenaBytes = 8u << 20;

struct Scene {
    std::unique_ptr<tagVMGUIDEPARAM> param{new tagVMGUIDEPARAM()};
    std::unique_ptr<tagVMGUIDEDATAEX> dataEx{new tagVMGUIDEDATAEX()};
    std::unique_ptr<tagVMGUIDESTATE> state{new tagVMGUIDESTATE()};
    std::shared_ptr<tagGUIDEROUTE> route;
    std::vector<uint8_t> arenaMem = std::vector<uint8_t>(kArenaBytes);
    tagGSEQALLOCATOR arena{};
    void *whole = nullptr;
    void *street = nullptr;
    bool ok = false;
};

void *makeView(const tagGPOINT &at, float scale)
{
    void *o = nullptr;
    if (pub_CreateMapObj(800, 480, 0, &o) != 0) return nullptr;
    pub_MoveMap(o, at.x, at.y);
    pub_SclaleMap(o, scale / 15.0f * 1.8f);
    return o;
}

Scene &scene()
{
    static Scene s;
    static bool made = false;
    if (made) return s;
    made = true;
    g_pstGuideParam = s.param.get();
    g_pstGuideDataEx = s.dataEx.get();
    g_pstGuideState = s.state.get();
    if (pub_Init() != 1 || map_VarInit() != 0 || map_SetParam(GMAP_PARAM_RENDER_MODE, 0) != 0) return s;
    s.route = gt::cityCrossRoute();
    tagGUIDEROUTE *r = s.route.get();
    if (r == nullptr || GuidePro_Ex(r) == nullptr) return s;
    GuidePro_GetStatInfo(r);
    mem_SeqAllocator_Init(&s.arena, s.arenaMem.data(), kArenaBytes);
    // The car half-way.
    const int32_t half = r->nRoadCount / 2;
    tagGUIDEROADEX &e = r->pstEx->pstRoads[half];
    s.dataEx->pstRoute = r;
    tagVMGUIDEPROGRESS &p = s.state->stProgress;
    p.nRoad = half;
    p.nSeg = 0;
    p.nCarX = e.pstRoad->pstPoints[0].x;
    p.nCarY = e.pstRoad->pstPoints[0].y;
    p.nCarDis = e.nStartDis;
    const tagGPOINT centre = {(r->stRect.left + r->stRect.right) / 2, (r->stRect.top + r->stRect.bottom) / 2, 0};
    for (const float scale : kLevelScales) {
        void *o = makeView(centre, scale);
        tagGMAPOBJINFO info{};
        pub_GetMapObjInfo(o, &info);
        const tagGRECT &m = info.stMapRect;
        if (m.left <= r->stRect.left && m.right >= r->stRect.right && m.top >= r->stRect.top &&
            m.bottom <= r->stRect.bottom) {
            s.whole = o;
            break;
        }
        pub_ReleaseMapObj(o);
    }
    s.street = makeView(e.pstRoad->pstPoints[0], 200.0f);
    s.ok = s.whole != nullptr && s.street != nullptr;
    return s;
}

void *viewOf(Scene &s, bool whole) { return whole ? s.whole : s.street; }

// One frame of ours.
int32_t ours(Scene &s, bool whole)
{
    mem_SeqAllocator_Rewind(&s.arena);
    tagVMPATHOBJ path{};
    RouteMap_GetPathObject2(s.route.get(), &path, -1, viewOf(s, whole), 1, 1, &s.arena);
    return path.nLines;
}

// The peer's input: the whole route projected once; the view's rectangle.
struct Peer {
    GEOSContextHandle_t ctx = nullptr;
    GEOSGeometry *line = nullptr;
    double rect[4] = {0, 0, 0, 0};
};

Peer peerOf(Scene &s, bool whole)
{
    Peer p;
    p.ctx = GEOS_init_r();
    auto *o = static_cast<tagGMAPOBJ *>(viewOf(s, whole));
    tagGUIDEROUTE *r = s.route.get();
    std::vector<tagGPOINT> all;
    for (int32_t i = 0; i < r->nRoadCount; ++i) {
        const tagGUIDEROAD *road = r->pstEx->pstRoads[i].pstRoad;
        for (int32_t k = i == 0 ? 0 : 1; k < road->usPointCount; ++k) all.push_back(road->pstPoints[k]);
    }
    // Drawing coordinates, in batches the scene's point buffer holds.
    std::vector<tagGPOINT> drawn;
    for (size_t at = 0; at < all.size(); at += 4000) {
        const int32_t m = static_cast<int32_t>(std::min<size_t>(4000, all.size() - at));
        tagGPOINT *out = nullptr;
        int32_t n = 0;
        if (pub_GDIDirectTrans(all.data() + at, m, &out, &n, o) != 0) drawn.insert(drawn.end(), out, out + n);
    }
    const auto n = static_cast<unsigned>(drawn.size());
    GEOSCoordSequence *seq = GEOSCoordSeq_create_r(p.ctx, n, 2);
    for (unsigned k = 0; k < n; ++k) {
        GEOSCoordSeq_setX_r(p.ctx, seq, k, drawn[k].x);
        GEOSCoordSeq_setY_r(p.ctx, seq, k, drawn[k].y);
    }
    p.line = GEOSGeom_createLineString_r(p.ctx, seq);
    const double l = static_cast<double>(int64_t{o->stRotRect.left} - o->nCenterX);
    const double rr = static_cast<double>(int64_t{o->stRotRect.right} - o->nCenterX);
    const double t = static_cast<double>(int64_t{o->stRotRect.top} - o->nCenterY);
    const double b = static_cast<double>(int64_t{o->stRotRect.bottom} - o->nCenterY);
    p.rect[0] = std::min(l, rr);
    p.rect[1] = std::min(t, b);
    p.rect[2] = std::max(l, rr);
    p.rect[3] = std::max(t, b);
    return p;
}

// One frame of the peer: the cut and its points read.
size_t geosClip(const Peer &p)
{
    GEOSGeometry *cut = GEOSClipByRect_r(p.ctx, p.line, p.rect[0], p.rect[1], p.rect[2], p.rect[3]);
    size_t points = 0;
    if (cut != nullptr) {
        const int parts = GEOSGetNumGeometries_r(p.ctx, cut);
        for (int k = 0; k < parts; ++k) {
            const GEOSGeometry *g = GEOSGetGeometryN_r(p.ctx, cut, k);
            const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(p.ctx, g);
            unsigned size = 0;
            if (seq != nullptr && GEOSCoordSeq_getSize_r(p.ctx, seq, &size) != 0) {
                for (unsigned i = 0; i < size; ++i) {
                    double x = 0, y = 0;
                    GEOSCoordSeq_getX_r(p.ctx, seq, i, &x);
                    GEOSCoordSeq_getY_r(p.ctx, seq, i, &y);
                    benchmark::DoNotOptimize(x + y);
                }
                points += size;
            }
        }
        GEOSGeom_destroy_r(p.ctx, cut);
    }
    return points;
}

void freePeer(Peer &p)
{
    GEOSGeom_destroy_r(p.ctx, p.line);
    GEOS_finish_r(p.ctx);
}

void BM_Ours(benchmark::State &state, bool whole)
{
    Scene &s = scene();
    if (!s.ok) {
        state.SkipWithError("no sample city");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(ours(s, whole));
}

void BM_Geos(benchmark::State &state, bool whole)
{
    Scene &s = scene();
    if (!s.ok) {
        state.SkipWithError("no sample city");
        return;
    }
    Peer p = peerOf(s, whole);
    for (auto _ : state) benchmark::DoNotOptimize(geosClip(p));
    freePeer(p);
}

BENCHMARK_CAPTURE(BM_Ours, whole, true)->Name("BM_route-objects-whole/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Geos, whole, true)->Name("BM_route-objects-whole/geos-clip")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ours, street, false)->Name("BM_route-objects-street/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Geos, street, false)->Name("BM_route-objects-street/geos-clip")->Unit(benchmark::kMicrosecond);

// Median microseconds of one call over rounds of reps calls.
template <typename F>
double medianUs(F f, int rounds = 15, int reps = 200)
{
    std::vector<double> v;
    for (int k = 0; k < rounds; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < reps; ++i) benchmark::DoNotOptimize(f());
        const auto t1 = std::chrono::steady_clock::now();
        v.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / reps);
    }
    return navi::bench::Median(v);
}

void summary()
{
    Scene &s = scene();
    if (!s.ok) return;
    for (const bool whole : {true, false}) {
        Peer p = peerOf(s, whole);
        const double o = medianUs([&] { return ours(s, whole); });
        const double g = medianUs([&] { return geosClip(p); });
        freePeer(p);
        std::fprintf(stderr, "route objects (%s): ours %.1f us, geos clip %.1f us, ratio %.2f\n",
                     whole ? "whole route" : "street", o, g, o > 0 ? g / o : 0.0);
    }
}

}  // namespace

int main(int argc, char **argv) { return navi::bench::RunComparisons(argc, argv, summary); }
