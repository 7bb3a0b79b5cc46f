// One 800 x 480 frame of the sample city's base map (roads and areas, no
// labels) at scale levels 10 and 7, prepared and painted by the engine
// through its public API (warm mesh cache, anti-aliasing as the data set
// has it), software and OpenGL ES (timed to glFinish, no read-back), against
// Mapnik drawing the same roads and areas from the same GeoJSON at the
// frame's bounds, with a style made from the same style table as the
// engine's theme rows and the same class filter as the frame.
//
// Lines: map-frame-soft-L10: ours <v> frames/s, mapnik <v> frames/s, ratio <x>
// (and -gl-, -L7).
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/frame/middle/vmmid.h"
#include "Engine/map/module/map2d.h"
#include "Engine/map/view/mapdata.h"
#include "bench/base_map_style.h"
#include "bench/mapnik_peer.h"
#include "tools/framewriter/framewriter.h"

namespace {

namespace fw = navi::framewriter;
namespace fs = std::filesystem;

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 480;
// The middle of the sample city (Gothenburg, west of the centre).
constexpr int32_t kCarX = 11961500;
constexpr int32_t kCarY = 57700600;

struct Case {
    fw::Backend backend;
    int32_t level;
};

// The engine is one per process: one session at a time, that of the case
// run last, opened (and drawn once, so the mesh cache is warm) when a case
// starts whose frame is not open.
struct Frame {
    std::unique_ptr<fw::Session> session;
    fw::Bounds bounds;
    std::set<int32_t> classes;
    bool hasAreas = false;
    std::unique_ptr<navi::bench::MapnikPeer> peer;
    std::string error;
};

std::string ClassedGeoJson()
{
    static const std::string path = [] {
        const std::string out = (fs::temp_directory_path() / "navi-bench-roads.geojson").string();
        std::string error;
        if (!navi::bench::WriteClassedGeoJson(NAVI_ROADS_GEOJSON_GZ, out, &error)) {
            std::fprintf(stderr, "bench_base_map: %s\n", error.c_str());
            return std::string();
        }
        return out;
    }();
    return path;
}

// The road classes and whether areas are in the frame just drawn.
void FrameContents(Frame &f)
{
    // Prepare the main view once more: the frame ends with the junction zoom
    // view's preparation, which leaves the main view's lists empty.
    VMMID_PreDrawMapView(nullptr, 0);
    const tagGMAPVIEWFRAME &fr = g_pstViewData->stFrame;
    const auto *tiles = static_cast<const tagGLINEOBJ *>(fr.pLines);
    for (int32_t t = 0; t < fr.lLineCount; ++t) {
        for (int32_t i = 0; i < tiles[t].u16ItemCount; ++i) {
            f.classes.insert(tiles[t].pstItems[i].u8Class);
        }
    }
    const auto *areas = static_cast<const tagGAREAOBJ *>(fr.pAreas);
    for (int32_t t = 0; t < fr.lAreaCount; ++t) {
        f.hasAreas = f.hasAreas || areas[t].u16ItemCount > 0;
    }
}

// The open frame and its case; closed by main() before the process ends
// (the peer renderer's own statics go first at exit).
std::unique_ptr<Frame> s_frame;
Case s_frameCase{fw::Backend::Soft, -1};

Frame &FrameOf(const Case &c)
{
    if (s_frame && s_frameCase.backend == c.backend && s_frameCase.level == c.level) {
        return *s_frame;
    }
    s_frame.reset();  // closes the other case's session first
    s_frame = std::make_unique<Frame>();
    s_frameCase = c;
    Frame &f = *s_frame;
    auto session = std::make_unique<fw::Session>();
    fw::StartSettings start;
    start.width = kWidth;
    start.height = kHeight;
    start.backend = c.backend;
    start.carX = kCarX;
    start.carY = kCarY;
    fw::ViewSettings view;
    view.level = c.level;
    if (!session->open(NAVI_DATA_SET, start, &f.error) || !session->setView(view, &f.error) ||
        !session->draw(&f.error) || !session->bounds(&f.bounds, &f.error)) {
        return f;
    }
    FrameContents(f);
    navi::bench::BaseMapStyle style;
    style.geojsonPath = ClassedGeoJson();
    style.gl = true;  // anti-aliasing is on: both backends read theme_gl.dat
    style.level = c.level;
    style.classes.assign(f.classes.begin(), f.classes.end());
    style.areas = f.hasAreas;
    f.peer = navi::bench::MapnikPeer::Open(navi::bench::MapnikStyleXml(style), kWidth, kHeight, &f.error);
    if (f.peer) {
        // NAVI_BENCH_DUMP=DIR writes both sides' first picture, to compare by eye.
        if (const char *dir = std::getenv("NAVI_BENCH_DUMP")) {
            const std::string stem = std::string(dir) + "/map-frame-" +
                                     (c.backend == fw::Backend::Gl ? "gl" : "soft") + "-L" + std::to_string(c.level);
            std::string ignored;
            session->writeFrame(stem + "-ours.png", &ignored);
            f.peer->Render(f.bounds.west, f.bounds.south, f.bounds.east, f.bounds.north);
            f.peer->SavePng(stem + "-mapnik.png");
            std::fprintf(stderr, "%s: bounds %.7f %.7f %.7f %.7f, %zu classes%s\n", stem.c_str(), f.bounds.west,
                         f.bounds.south, f.bounds.east, f.bounds.north, f.classes.size(), f.hasAreas ? ", areas" : "");
        }
        f.session = std::move(session);
    }
    return f;
}

void BM_Ours(benchmark::State &state, Case c)
{
    Frame &f = FrameOf(c);
    if (!f.session) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    std::string error;
    for (auto _ : state) {
        if (!f.session->draw(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        if (c.backend == fw::Backend::Gl) {
            glFinish();
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames");
}

void BM_Mapnik(benchmark::State &state, Case c)
{
    Frame &f = FrameOf(c);
    if (!f.peer) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    for (auto _ : state) {
        f.peer->Render(f.bounds.west, f.bounds.south, f.bounds.east, f.bounds.north);
        benchmark::DoNotOptimize(f.peer->Pixels());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames");
}

const bool kRegistered = [] {
    for (const auto &[backend, name] : {std::pair{fw::Backend::Soft, "soft"}, std::pair{fw::Backend::Gl, "gl"}}) {
        for (int32_t level : {10, 7}) {
            const std::string base = std::string("BM_map-frame-") + name + "-L" + std::to_string(level);
            const Case c{backend, level};
            benchmark::RegisterBenchmark((base + "/ours").c_str(), BM_Ours, c)->UseRealTime();
            benchmark::RegisterBenchmark((base + "/mapnik").c_str(), BM_Mapnik, c)->UseRealTime();
        }
    }
    return true;
}();

}  // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    s_frame.reset();
    benchmark::Shutdown();
    return 0;
}
