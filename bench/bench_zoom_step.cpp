// One step of an animated zoom on the sample city against the step period
// the zoom timer gives it (30 ms): the zoom step function moves the main
// view's scale one step of a 10-frame zoom between levels 10 and 11 (in,
// then out again, the business layer's frame count and tick), and the engine
// prepares and paints the 800 x 480 frame at that scale through its public
// API (software, and OpenGL ES timed to glFinish, no read-back). The mesh
// cache is warm; labels follow the zoom's label buffer as in the host.
//
// Lines: zoom-step-soft-L10: ours <v> ms, step 30 ms, ratio <x> (and -gl-),
// ratio = 30 / ours; the step period is also registered as the /step side
// (manual time), so that run.sh pairs the two.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Engine/frame/api/vmbl.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/frame/middle/vmmid.h"
#include "tools/framewriter/framewriter.h"

namespace {

namespace fw = navi::framewriter;

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 480;
// The middle of the sample city.
constexpr int32_t kCarX = 11961500;
constexpr int32_t kCarY = 57700600;
constexpr int32_t kLevel = 10;
// The zoom timer's period and the business layer's zoom frame count.
constexpr int32_t kStepMs = 30;
constexpr int32_t kZoomFrames = 10;
// Frame-count kind of the zoom (VMMID_SetDynamicFrameMax).
constexpr int32_t kFramesZoom = 0;
// Results of the zoom step function: going on, finished, nothing to do.
constexpr int32_t kGoingOn = 0;
constexpr int32_t kFinished = 16;

// One engine session at a time (the engine is one per process): that of
// the backend run last, closed before the process ends.
struct Zoom {
    std::unique_ptr<fw::Session> session;
    std::string error;
    bool in = true;     // zooming in (10 to 11) or out (11 to 10)
    int32_t step = 0;   // step index within the current zoom
    int32_t time = 0;   // the tick's time in ms
};
std::unique_ptr<Zoom> s_zoom;
fw::Backend s_zoomBackend = fw::Backend::Soft;

Zoom &ZoomOf(fw::Backend backend)
{
    if (s_zoom && s_zoomBackend == backend) {
        return *s_zoom;
    }
    s_zoom.reset();
    s_zoom = std::make_unique<Zoom>();
    s_zoomBackend = backend;
    Zoom &z = *s_zoom;
    auto session = std::make_unique<fw::Session>();
    fw::StartSettings start;
    start.width = kWidth;
    start.height = kHeight;
    start.backend = backend;
    start.carX = kCarX;
    start.carY = kCarY;
    // Drawn once at both levels: the meshes of the zoom are in the cache.
    fw::ViewSettings view;
    view.level = kLevel + 1;
    if (!session->open(NAVI_DATA_SET, start, &z.error) || !session->setView(view, &z.error) ||
        !session->draw(&z.error)) {
        return z;
    }
    view.level = kLevel;
    if (!session->setView(view, &z.error) || !session->draw(&z.error)) {
        return z;
    }
    const int32_t on = 1;
    VMBL_SetParam(G_MAP_ANIMATION, &on);
    VMMID_SetDynamicFrameMax(kZoomFrames, kFramesZoom);
    z.session = std::move(session);
    return z;
}

// One tick: the step function, then the frame at the step's scale.
bool Tick(Zoom &z, fw::Backend backend)
{
    z.time += kStepMs;
    const int32_t result = z.in ? VMMID_MapViewZoomIn(nullptr, z.step, z.time)
                                : VMMID_MapViewZoomOut(nullptr, z.step, z.time);
    if (result != kGoingOn && result != kFinished) {
        z.error = "zoom step " + std::to_string(z.step) + " returned " + std::to_string(result);
        return false;
    }
    if (!z.session->draw(&z.error)) {
        return false;
    }
    if (backend == fw::Backend::Gl) {
        glFinish();
    }
    ++z.step;
    if (result == kFinished) {
        z.in = !z.in;
        z.step = 0;
    }
    return true;
}

void BM_Ours(benchmark::State &state, fw::Backend backend)
{
    Zoom &z = ZoomOf(backend);
    if (!z.session) {
        state.SkipWithError(z.error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!Tick(z, backend)) {
            state.SkipWithError(z.error.c_str());
            return;
        }
    }
    state.SetLabel("step");
}

// The step period as the other side of the comparison.
void BM_Step(benchmark::State &state)
{
    for (auto _ : state) {
        state.SetIterationTime(kStepMs / 1000.0);
    }
}

// Collects the real time per iteration (the median with repetitions) for
// the lines printed after the run.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
                continue;
            }
            if (!run.error_occurred) {
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime() * Unit(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    static double Unit(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kSecond: return 1.0;
        case benchmark::kMillisecond: return 1e-3;
        case benchmark::kMicrosecond: return 1e-6;
        default: return 1e-9;
        }
    }
    std::map<std::string, double> seconds;
};

const char *Name(fw::Backend b) { return b == fw::Backend::Gl ? "gl" : "soft"; }

const bool kRegistered = [] {
    for (fw::Backend backend : {fw::Backend::Soft, fw::Backend::Gl}) {
        const std::string base = std::string("BM_zoom-step-") + Name(backend) + "-L" + std::to_string(kLevel);
        benchmark::RegisterBenchmark((base + "/ours").c_str(), BM_Ours, backend)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((base + "/step").c_str(), BM_Step)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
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
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    s_zoom.reset();
    benchmark::Shutdown();
    for (fw::Backend backend : {fw::Backend::Soft, fw::Backend::Gl}) {
        const std::string name = std::string("zoom-step-") + Name(backend) + "-L" + std::to_string(kLevel);
        const auto ours = collector.seconds.find("BM_" + name + "/ours");
        if (ours != collector.seconds.end() && ours->second > 0) {
            const double ms = ours->second * 1e3;
            std::printf("%s: ours %.1f ms, step %d ms, ratio %.2f\n", name.c_str(), ms, kStepMs, kStepMs / ms);
        }
    }
    return 0;
}
