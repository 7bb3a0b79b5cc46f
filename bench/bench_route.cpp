/*
 * Route plans on the sample city: 1,000 pairs of drivable points at least
 * 500 m apart (fixed seed), planned one after the other on one thread.
 *
 *   route plan shortest   ours rule 3 (shortest) against routino's shortest
 *   route plan quickest   ours rule 0 against routino's quickest
 *
 * Ours: binding both points (the map module's road binding, the candidates
 * of the journey binding) and rou_GetRoutePlan, with the data set and the
 * route network file open and one warm-up query done before timing.
 * Routino: the library on the database its planetsplitter built from the
 * OSM XML of the same roads (citybuild --osm-xml) at build time, loaded
 * once with the motorcar profile; per query Routino_FindWaypoint for both
 * points and Routino_CalculateRoute.
 *
 *   route process         one navi-route process (rule 0) against one
 *                         routino-router process (--quickest --output-none)
 *                         per pair, start-up and data loading included, on
 *                         the first 20 pairs
 *
 * For transparency (not compared): the wall time of whole routino-router
 * processes (start-up and database loading included) on the first pairs,
 * with the step times of its own log (--loggable --logtime), on stderr.
 *
 * One item is one plan (label "plans"). Benchmarks are named
 * BM_<comparison>/<side> for bench/run.sh; run by hand, the program prints
 * the comparison lines on stderr itself (in plans/s) when both sides ran.
 */
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/bench_route_city.h"
#include "bench/routino_peer.h"
#include "tools/navi-route/routebind.h"

namespace {

namespace rb = navi::routebind;

constexpr int32_t kPairs = 1000;
constexpr uint32_t kSeed = 20261213;
constexpr int32_t kMinMetres = 500;
constexpr int32_t kRuleShortest = 3;
constexpr int32_t kRuleQuickest = 0;
// Whole routino-router processes run for the transparency lines.
constexpr int32_t kProcessRuns = 5;
// Pairs planned by whole processes per iteration of the process comparison.
constexpr int32_t kProcessPairs = 20;

struct Setup {
    navi::bench::RouteCity sample;  // its error is ours
    std::unique_ptr<navi::bench::RoutinoPeer> routino;
    std::string peerError;
    bool processesShown = false;
};

Setup &Data()
{
    static Setup s = [] {
        Setup d;
        d.sample = navi::bench::OpenRouteCity(NAVI_CITY_DATA, kPairs, kSeed, kMinMetres);
        d.routino = navi::bench::RoutinoPeer::Open(ROUTINO_DB_DIR, ROUTINO_DB_PREFIX, ROUTINO_PROFILES,
                                                   ROUTINO_TRANSLATIONS, &d.peerError);
        return d;
    }();
    return s;
}

double Degrees(int32_t units) { return units / 1e6; }

// Rates measured per comparison and side (plans/s), for the summary.
std::map<std::string, std::map<std::string, std::vector<double>>> s_rates;

void Record(const std::string &comparison, const std::string &side, benchmark::State &state, double seconds)
{
    if (seconds > 0) {
        s_rates[comparison][side].push_back(static_cast<double>(state.iterations()) * kPairs / seconds);
    }
}

// Milliseconds spent binding and in the plan call, for the counters.
struct Split {
    double bindMs = 0;
    double planMs = 0;
};

int32_t PlanOurs(Setup &d, const rb::PointPair &p, int32_t rule, Split *split)
{
    // Binding is part of what is timed: the journey points bind as the
    // application binds them.
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<rb::PlanPoint> points(2);
    points[0].at = p.from.at;
    points[0].candidates = d.sample.city->bind(p.from.at.x, p.from.at.y);
    points[1].at = p.to.at;
    points[1].candidates = d.sample.city->bind(p.to.at.x, p.to.at.y);
    split->bindMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    rb::Plan plan;
    const int32_t code = d.sample.planner->plan(points, rule, {}, &plan);
    split->planMs += plan.ms;
    return code;
}

void BM_Ours(benchmark::State &state, const std::string &comparison, int32_t rule)
{
    Setup &d = Data();
    if (!d.sample.error.empty()) {
        state.SkipWithError(d.sample.error.c_str());
        return;
    }
    Split split;
    PlanOurs(d, d.sample.pairs.front(), rule, &split);   // warm-up
    split = Split{};
    int64_t routes = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const rb::PointPair &p : d.sample.pairs) {
            routes += PlanOurs(d, p, rule, &split) > 0 ? 1 : 0;
        }
    }
    const double plans = static_cast<double>(state.iterations()) * kPairs;
    state.counters["bind_ms"] = split.bindMs / plans;
    state.counters["plan_ms"] = split.planMs / plans;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetItemsProcessed(state.iterations() * kPairs);
    state.SetLabel("plans");
    state.counters["routed"] = static_cast<double>(routes) / static_cast<double>(state.iterations());
    Record(comparison, "ours", state, seconds);
}

// Runs routino-router on the first pairs and prints each process's wall time
// and the step times of its log.
void ShowProcesses(Setup &d)
{
    if (d.processesShown) {
        return;
    }
    d.processesShown = true;
    for (int32_t i = 0; i < kProcessRuns && i < static_cast<int32_t>(d.sample.pairs.size()); ++i) {
        const rb::PointPair &p = d.sample.pairs[static_cast<size_t>(i)];
        char command[1024];
        std::snprintf(command, sizeof command,
                      "routino-router --dir=%s --prefix=%s --profiles=%s --translations=%s --transport=motorcar "
                      "--shortest --output-none --loggable --logtime --lon1=%.7f --lat1=%.7f --lon2=%.7f --lat2=%.7f "
                      "2>&1",
                      ROUTINO_DB_DIR, ROUTINO_DB_PREFIX, ROUTINO_PROFILES, ROUTINO_TRANSLATIONS,
                      Degrees(p.from.at.x), Degrees(p.from.at.y), Degrees(p.to.at.x), Degrees(p.to.at.y));
        const auto t0 = std::chrono::steady_clock::now();
        FILE *pipe = popen(command, "r");
        if (pipe == nullptr) {
            std::fprintf(stderr, "route plan: routino-router does not start\n");
            return;
        }
        std::string log;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) log += buffer;
        const int status = pclose(pipe);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::fprintf(stderr, "routino-router process %d: %.1f ms wall (exit %d); its log:\n", i + 1, ms,
                     WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        size_t at = 0;
        while (at < log.size()) {
            const size_t end = log.find('\n', at);
            const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!line.empty()) std::fprintf(stderr, "  %s\n", line.c_str());
            at = end == std::string::npos ? log.size() : end + 1;
        }
    }
}

void BM_Routino(benchmark::State &state, const std::string &comparison, bool quickest)
{
    Setup &d = Data();
    if (!d.sample.error.empty() && d.sample.pairs.empty()) {
        state.SkipWithError(d.sample.error.c_str());
        return;
    }
    if (!d.routino) {
        state.SkipWithError(d.peerError.c_str());
        return;
    }
    ShowProcesses(d);
    const rb::PointPair &w = d.sample.pairs.front();
    d.routino->Plan(Degrees(w.from.at.x), Degrees(w.from.at.y), Degrees(w.to.at.x), Degrees(w.to.at.y), quickest);
    int64_t routes = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const rb::PointPair &p : d.sample.pairs) {
            routes += d.routino->Plan(Degrees(p.from.at.x), Degrees(p.from.at.y), Degrees(p.to.at.x),
                                      Degrees(p.to.at.y), quickest) >= 0
                          ? 1
                          : 0;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetItemsProcessed(state.iterations() * kPairs);
    state.SetLabel("plans");
    state.counters["routed"] = static_cast<double>(routes) / static_cast<double>(state.iterations());
    Record(comparison, "routino", state, seconds);
}

// Runs one command and waits for it; its exit status (-1 when it did not run).
int RunQuiet(const std::string &command)
{
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ProcessCommand(const rb::PointPair &p, bool ours)
{
    char command[1024];
    if (ours) {
        std::snprintf(command, sizeof command, "%s --data %s --from %.7f,%.7f --to %.7f,%.7f", NAVI_ROUTE_EXE,
                      NAVI_CITY_DATA, Degrees(p.from.at.x), Degrees(p.from.at.y), Degrees(p.to.at.x),
                      Degrees(p.to.at.y));
    } else {
        std::snprintf(command, sizeof command,
                      "routino-router --dir=%s --prefix=%s --profiles=%s --translations=%s --transport=motorcar "
                      "--quickest --output-none --lon1=%.7f --lat1=%.7f --lon2=%.7f --lat2=%.7f",
                      ROUTINO_DB_DIR, ROUTINO_DB_PREFIX, ROUTINO_PROFILES, ROUTINO_TRANSLATIONS,
                      Degrees(p.from.at.x), Degrees(p.from.at.y), Degrees(p.to.at.x), Degrees(p.to.at.y));
    }
    return command;
}

void BM_Process(benchmark::State &state, const std::string &comparison, bool ours)
{
    Setup &d = Data();
    if (d.sample.pairs.empty()) {
        state.SkipWithError(d.sample.error.c_str());
        return;
    }
    if (!ours && !d.routino) {
        state.SkipWithError(d.peerError.c_str());
        return;
    }
    const int32_t n = std::min<int32_t>(kProcessPairs, static_cast<int32_t>(d.sample.pairs.size()));
    RunQuiet(ProcessCommand(d.sample.pairs.front(), ours));   // the files in the page cache
    int64_t routes = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int32_t i = 0; i < n; ++i) routes += RunQuiet(ProcessCommand(d.sample.pairs[static_cast<size_t>(i)], ours)) == 0;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetItemsProcessed(state.iterations() * n);
    state.SetLabel("processes");
    state.counters["routed"] = static_cast<double>(routes) / static_cast<double>(state.iterations());
    if (seconds > 0) {
        s_rates[comparison][ours ? "ours" : "routino"].push_back(static_cast<double>(state.iterations()) * n /
                                                                  seconds);
    }
}

const bool kRegistered = [] {
    const std::string shortest = "route plan shortest";
    const std::string quickest = "route plan quickest";
    benchmark::RegisterBenchmark(("BM_" + shortest + "/ours").c_str(), BM_Ours, shortest, kRuleShortest)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_" + shortest + "/routino").c_str(), BM_Routino, shortest, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_" + quickest + "/ours").c_str(), BM_Ours, quickest, kRuleQuickest)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_" + quickest + "/routino").c_str(), BM_Routino, quickest, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    const std::string process = "route process";
    benchmark::RegisterBenchmark(("BM_" + process + "/ours").c_str(), BM_Process, process, true)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("BM_" + process + "/routino").c_str(), BM_Process, process, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return true;
}();

}  // namespace

int main(int argc, char **argv)
{
    return navi::bench::RunComparisons(argc, argv, [] {
        for (const auto &[comparison, sides] : s_rates) {
            const auto ours = sides.find("ours");
            const auto peer = sides.find("routino");
            if (ours != sides.end() && peer != sides.end()) {
                const double o = navi::bench::Median(ours->second);
                const double r = navi::bench::Median(peer->second);
                std::fprintf(stderr, "%s: ours %.1f %s/s, routino %.1f %s/s, ratio %.2f\n", comparison.c_str(), o,
                             comparison == "route process" ? "processes" : "plans", r,
                             comparison == "route process" ? "processes" : "plans", r > 0 ? o / r : 0.0);
            }
        }
    });
}
