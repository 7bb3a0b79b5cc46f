/*
 * Map to screen for the tilted map view: 1,000,000 map points that lie on an
 * 800 x 480 view at pitch 45, transformed in batches of 5,000 (the point
 * buffers' size) against glm doing the same view with the same
 * view-projection matrix (glm::mat4 times the point, divide, viewport):
 *
 *   scene-gdi-perspective  pub_PointsTransfer on the GDI path's perspective
 *                          fast path (rotated points, float camera);
 *   scene-gdi-int          pub_GDIPtsTransferToInt (fixed-point camera,
 *                          integer screen points);
 *   scene-gl               pub_PointsTransfer on the OpenGL path (model
 *                          points, the 4x4 float projection per point).
 *
 * One item is one point. Benchmarks are named BM_<comparison>/<side> for
 * bench/run.sh; run directly, the program also prints one line per
 * comparison in points per second.
 */
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Engine/map/module/map.h"
#include "Engine/map/scene/mapobj.h"
#include "Engine/map/scene/transform.h"

/* The render mode the map module reports (map parameter 2). */
static void SetRenderMode(int32_t mode) { map_SetParam(GMAP_PARAM_RENDER_MODE, mode); }

namespace {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 480;
constexpr int32_t kPoints = 1'000'000;
constexpr int32_t kBatch = GSCENE_MAX_POINTS;
/* Scale value 200: its pitch floor is below 45 in both render modes. */
constexpr float kScaleValue = 200.0f;
constexpr int32_t kCentreX = 11920000;
constexpr int32_t kCentreY = 57700000;

struct View {
    tagGMAPOBJ *object = nullptr;
    std::vector<tagGPOINT> map;       // the map points
    std::vector<tagGPOINT> drawing;   // their drawing coordinates
    glm::mat4 viewProj{1.0f};
};

/* A view of the render mode at pitch 45 and the map points of random pixels
 * below its horizon, with their drawing coordinates. */
View MakeView(int32_t mode)
{
    SetRenderMode(mode);
    View v;
    void *o = nullptr;
    pub_CreateMapObj(kWidth, kHeight, 4, &o);
    v.object = static_cast<tagGMAPOBJ *>(o);
    pub_MoveMap(o, kCentreX, kCentreY);
    pub_SclaleMap(o, kScaleValue / 15.0f * g_fWinRate);
    pub_RotateMap(o, 30.0f);
    pub_PitchMap(o, 45.0f);
    std::mt19937 rng(mode + 1);
    std::uniform_real_distribution<float> px(0.0f, kWidth);
    std::uniform_real_distribution<float> py(static_cast<float>(v.object->stTrap.nHorizonRow), kHeight);
    v.map.resize(kPoints);
    v.drawing.resize(kPoints);
    for (int32_t i = 0; i < kPoints; ++i) {
        int32_t mx = 0;
        int32_t my = 0;
        float sx = px(rng);
        float sy = py(rng);
        pub_ConvertCoord(o, 0, &mx, &my, &sx, &sy);
        v.map[i] = {mx, my, 0};
        if (mode == GSCENE_RENDER_OPENGL) {
            pub_OpenGLPointTrans(mx, my, 0, &v.drawing[i], o);
        } else {
            pub_GDIPointTrans(mx, my, 0, &v.drawing[i], o);
        }
    }
    v.viewProj = glm::make_mat4(v.object->afViewProj);
    return v;
}

const View &GdiView()
{
    static const View v = MakeView(0);
    return v;
}

const View &GlView()
{
    static const View v = MakeView(GSCENE_RENDER_OPENGL);
    return v;
}

/* glm: the model point (centre x - x, 0, y - centre y) through the
 * view-projection matrix, divided, into the viewport. */
void GlmTransform(const View &v, benchmark::State &state)
{
    const glm::mat4 m = v.viewProj;
    const float hw = kWidth / 2;
    const float hh = kHeight / 2;
    const float cx = static_cast<float>(v.object->nCenterX);
    const float cy = static_cast<float>(v.object->nCenterY);
    std::vector<glm::vec2> out(kBatch);
    for (auto _ : state) {
        for (int32_t start = 0; start < kPoints; start += kBatch) {
            for (int32_t i = 0; i < kBatch; ++i) {
                const tagGPOINT &p = v.map[start + i];
                const glm::vec4 c = m * glm::vec4(cx - static_cast<float>(p.x), 0.0f, static_cast<float>(p.y) - cy, 1.0f);
                const float w = 1.0f / c.w;
                out[i] = glm::vec2(hw + c.x * w * hw, kHeight - (hh + c.y * w * hh));
            }
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.SetLabel("points");
}

/* Ours: the batches of drawing coordinates through the scene. */
template <typename Call>
void OursTransform(const View &v, int32_t mode, benchmark::State &state, Call call)
{
    SetRenderMode(mode);
    for (auto _ : state) {
        for (int32_t start = 0; start < kPoints; start += kBatch) {
            tagGPOINT *out = nullptr;
            call(v.object, kBatch, const_cast<tagGPOINT *>(&v.drawing[start]), &out);
            benchmark::DoNotOptimize(out);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.SetLabel("points");
}

void BM_GdiPerspectiveOurs(benchmark::State &state)
{
    OursTransform(GdiView(), 0, state, pub_PointsTransfer);
}
void BM_GdiPerspectiveGlm(benchmark::State &state) { GlmTransform(GdiView(), state); }
void BM_GdiIntOurs(benchmark::State &state) { OursTransform(GdiView(), 0, state, pub_GDIPtsTransferToInt); }
void BM_GdiIntGlm(benchmark::State &state) { GlmTransform(GdiView(), state); }
void BM_GlOurs(benchmark::State &state)
{
    OursTransform(GlView(), GSCENE_RENDER_OPENGL, state, pub_PointsTransfer);
}
void BM_GlGlm(benchmark::State &state) { GlmTransform(GlView(), state); }

/* Collects items per second (the median with repetitions) for the lines
 * printed after the run. */
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
                continue;
            }
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) {
                rates[run.run_name.str()] = it->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

BENCHMARK(BM_GdiPerspectiveOurs)->Name("BM_scene-gdi-perspective/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdiPerspectiveGlm)->Name("BM_scene-gdi-perspective/glm")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdiIntOurs)->Name("BM_scene-gdi-int/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdiIntGlm)->Name("BM_scene-gdi-int/glm")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlOurs)->Name("BM_scene-gl/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlGlm)->Name("BM_scene-gl/glm")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (pub_Init() != 1 || map_VarInit() != 0) {
        return 1;
    }
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    for (const char *name : {"scene-gdi-perspective", "scene-gdi-int", "scene-gl"}) {
        const std::string base = std::string("BM_") + name;
        const auto ours = collector.rates.find(base + "/ours");
        const auto glm = collector.rates.find(base + "/glm");
        if (ours != collector.rates.end() && glm != collector.rates.end()) {
            std::printf("%s: ours %.0f points/s, glm %.0f points/s, ratio %.2f\n", name, ours->second, glm->second,
                        ours->second / glm->second);
        }
    }
    pub_Uninit();
    return 0;
}
