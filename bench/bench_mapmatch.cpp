// GPS-only map matching on the sample city: the positioning kernel's
// matcher (its road data read from the city around the car as it moves)
// against the reference HMM matcher of the tests, on the same generated
// drives (five of each kind, sampled at 1 Hz; the fixes are prepared before
// the timing).
//   BM_mapmatch fixes/ours, /hmm            fixes matched per second at 5 m
//   BM_mapmatch sigma5 correct/ours, /hmm    share of fixes on the true road
//   BM_mapmatch sigma15 correct/ours, /hmm   the same at 15 m of noise
// The shares are counted from each drive's first matched fix; a fix is right
// on the true link or, within 10 m of one of its nodes, on any link there.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Engine/data/dbl.h"
#include "Engine/frame/base/gstring.h"
#include "bench/bench_main.h"
#include "tests/support/mapmatch_eval.h"

namespace {

namespace nt = navi::tools;
namespace tt = navi::test;

struct City {
    nt::RoadGraph graph;
    tt::HmmIndex *index = nullptr;
    std::vector<tt::EvalDrive> drives5;
    std::vector<tt::EvalDrive> drives15;
    size_t fixes5 = 0;
    bool ok = false;
    std::string error;
};

City &city() {
    static City c = [] {
        City out;
        if (!nt::loadRoadGraph(NAVI_CITY_DATA, &out.graph, &out.error)) return out;
        const std::string root = NAVI_CITY_DATA;
        const std::u16string wide(root.begin(), root.end());
        tagGINITPATHS paths{};
        Gstrlcpy(paths.szPath[0], reinterpret_cast<const GCHAR *>(wide.c_str()), GMAX_PATH);
        paths.alLoaderParam[3] = 1;
        if (dbl_Init(DBL_BIT_MAP | DBL_BIT_ROUTE, &paths) != 0) {
            out.error = "the city data does not open";
            return out;
        }
        // The seeds of the matching tests, so that both report the same drives.
        out.drives5 = tt::makeEvalDrives(out.graph, 5.0, 5, 1000);
        out.drives15 = tt::makeEvalDrives(out.graph, 15.0, 5, 2000);
        for (const tt::EvalDrive &d : out.drives5) out.fixes5 += d.fixes.size();
        out.ok = !out.drives5.empty();
        return out;
    }();
    if (c.ok && c.index == nullptr) c.index = new tt::HmmIndex(c.graph);
    return c;
}

void Rate(benchmark::State &state, bool ours) {
    City &c = city();
    if (!c.ok) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const tt::EvalDrive &d : c.drives5) {
            benchmark::DoNotOptimize(ours ? tt::kernelMatches(c.graph, d.fixes) : tt::hmmMatches(*c.index, d.fixes, 5.0));
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.fixes5));
    state.SetLabel("fixes");
}

void Share(benchmark::State &state, bool ours, double sigma) {
    City &c = city();
    if (!c.ok) {
        state.SkipWithError(c.error.c_str());
        return;
    }
    const std::vector<tt::EvalDrive> &drives = sigma < 10 ? c.drives5 : c.drives15;
    size_t fixes = 0, correct = 0;
    for (auto _ : state) {
        fixes = correct = 0;
        for (const tt::EvalDrive &d : drives) {
            const tt::EvalScore s = tt::scoreMatches(
                c.graph, d, ours ? tt::kernelMatches(c.graph, d.fixes) : tt::hmmMatches(*c.index, d.fixes, sigma));
            fixes += s.fixes;
            correct += s.correct;
        }
    }
    state.counters["percent"] = fixes == 0 ? 0.0 : 100.0 * static_cast<double>(correct) / static_cast<double>(fixes);
}

void BM_Ours(benchmark::State &state) { Rate(state, true); }
void BM_Hmm(benchmark::State &state) { Rate(state, false); }
void BM_Ours5(benchmark::State &state) { Share(state, true, 5.0); }
void BM_Hmm5(benchmark::State &state) { Share(state, false, 5.0); }
void BM_Ours15(benchmark::State &state) { Share(state, true, 15.0); }
void BM_Hmm15(benchmark::State &state) { Share(state, false, 15.0); }

}  // namespace

BENCHMARK(BM_Ours)->Name("BM_mapmatch fixes/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hmm)->Name("BM_mapmatch fixes/hmm")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours5)->Name("BM_mapmatch sigma5 correct/ours")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hmm5)->Name("BM_mapmatch sigma5 correct/hmm")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours15)->Name("BM_mapmatch sigma15 correct/ours")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hmm15)->Name("BM_mapmatch sigma15 correct/hmm")->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return navi::bench::RunComparisons(argc, argv, [] {});
}
