/*
 * A host's route request against the bare plan, on the sample city: 200
 * pairs of drivable points at least 500 m apart (fixed seed), bound once
 * before timing, planned one after the other.
 *
 *   route request vs plan   ours: VMBL_StartRouteCalculation(0) until
 *                           message 1026, through the route worker, the
 *                           middle layer's route module on the engine's
 *                           route handle, the guide routes and the hand-over
 *                           to guidance (the recording fake);
 *                           plan only: rou_GetRoutePlan of the same pairs
 *                           without guide routes (the planner's own figure).
 *
 * One iteration plans every pair once; one item is one request (label
 * "requests"), so bench/run.sh reports requests/s and the ratio request rate
 * / plan rate, which is plan time / request time (1 would mean the worker,
 * guide routes and hand-over cost nothing). Run by hand, the program prints
 * the comparison line in milliseconds per request on stderr itself, from
 * passes that time each pair's plan and request back to back (a machine whose
 * speed drifts between benchmark runs moves both sides alike there).
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_route_city.h"
#include "tests/route/engine_request.h"
#include "tools/navi-route/routebind.h"

namespace {

namespace rb = navi::routebind;

constexpr int32_t kPairs = 200;
constexpr uint32_t kSeed = 20261214;
constexpr int32_t kMinMetres = 500;
constexpr int32_t kRule = 0;
const char *const kComparison = "route request vs plan";

struct Setup {
    navi::bench::RouteCity sample;
    std::unique_ptr<navi::enginereq::Engine> engine;
    std::string error;
};

Setup &Data()
{
    static Setup s = [] {
        Setup d;
        d.sample = navi::bench::OpenRouteCity(NAVI_CITY_DATA, kPairs, kSeed, kMinMetres);
        d.error = d.sample.error;
        if (!d.error.empty()) return d;
        d.engine = std::make_unique<navi::enginereq::Engine>();
        if (!d.engine->ok()) d.error = "the route modules do not start";
        return d;
    }();
    return s;
}

template <typename Fn>
void Run(benchmark::State &state, Fn one)
{
    Setup &d = Data();
    if (!d.error.empty()) {
        state.SkipWithError(d.error.c_str());
        return;
    }
    one(d.sample.pairs.front());  // warm-up
    int64_t routed = 0;
    for (auto _ : state) {
        for (const rb::PointPair &p : d.sample.pairs) routed += one(p) ? 1 : 0;
    }
    const int64_t requests = state.iterations() * static_cast<int64_t>(d.sample.pairs.size());
    state.SetItemsProcessed(requests);
    state.SetLabel("requests");
    state.counters["routed"] = static_cast<double>(routed) / static_cast<double>(requests);
}

void BM_Request(benchmark::State &state)
{
    Run(state, [](const rb::PointPair &p) {
        return Data().engine->request(p.from, p.to).code == 0;
    });
}

void BM_PlanOnly(benchmark::State &state)
{
    Run(state, [](const rb::PointPair &p) {
        rb::Plan plan;
        return Data().sample.planner->plan({p.from, p.to}, kRule, {}, &plan) > 0;
    });
}

const bool kRegistered = [] {
    const std::string name = std::string("BM_") + kComparison;
    benchmark::RegisterBenchmark((name + "/ours").c_str(), BM_Request)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark((name + "/plan only").c_str(), BM_PlanOnly)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

}  // namespace

int main(int argc, char **argv)
{
    return navi::bench::RunComparisons(argc, argv, [] {
        Setup &d = Data();
        if (!d.error.empty()) return;
        constexpr int kPasses = 3;
        double planMs = 0;
        double requestMs = 0;
        for (int pass = 0; pass < kPasses; ++pass) {
            for (const rb::PointPair &p : d.sample.pairs) {
                const auto t0 = std::chrono::steady_clock::now();
                rb::Plan plan;
                d.sample.planner->plan({p.from, p.to}, kRule, {}, &plan);
                const auto t1 = std::chrono::steady_clock::now();
                d.engine->request(p.from, p.to);
                const auto t2 = std::chrono::steady_clock::now();
                planMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
                requestMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
            }
        }
        const double n = static_cast<double>(kPasses) * static_cast<double>(d.sample.pairs.size());
        std::fprintf(stderr, "%s: ours %.2f ms, plan only %.2f ms, ratio %.2f\n", kComparison, requestMs / n,
                     planMs / n, requestMs > 0 ? planMs / requestMs : 0.0);
    });
}
