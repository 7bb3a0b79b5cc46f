// A simulated drive on the sample city, the code navi-drive runs
// (tools/navi-drive's library): the route planned by the engine, guidance
// with voice prompts, the demo drive ticking on the virtual clock, no frames.
//   BM_drive/ours   simulated seconds per second of wall time, from the
//                   demo's start to the arrival (the engine's start and the
//                   planning are outside the timing).
// The drive crosses the city centre at 60 km/h (about 190 s of driving).
// Run by hand, the program prints one line on standard error:
//   drive: ours <v> sim-s/s, real time 1 sim-s/s, ratio <x>
// (target: a ratio of at least 50; median over the repetitions).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "tools/navi-drive/drive.h"

namespace {

namespace dr = navi::drive;

std::vector<double> g_rates;

void BM_drive(benchmark::State &state)
{
    dr::DriveOptions o;
    o.data = NAVI_DATA_SET;
    o.fromX = 11950000;
    o.fromY = 57700000;
    o.toX = 11965000;
    o.toY = 57705000;
    o.speed = 60;
    for (auto _ : state) {
        std::string error;
        dr::DriveFigures figures;
        int64_t lines = 0;
        const int code = dr::run(o, [&lines](const std::string &) { ++lines; }, &error, &figures);
        if (code != dr::kOk || figures.wallSeconds <= 0) {
            state.SkipWithError(error.empty() ? "no drive" : error.c_str());
            return;
        }
        state.SetIterationTime(figures.wallSeconds);
        g_rates.push_back(figures.simSeconds / figures.wallSeconds);
        state.counters["sim_s"] = figures.simSeconds;
    }
}

}  // namespace

BENCHMARK(BM_drive)->Name("BM_drive/ours")->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    return navi::bench::RunComparisons(argc, argv, [] {
        if (g_rates.empty()) return;
        const double ours = navi::bench::Median(g_rates);
        std::fprintf(stderr, "drive: ours %.0f sim-s/s, real time 1 sim-s/s, ratio %.0f\n", ours, ours);
    });
}
