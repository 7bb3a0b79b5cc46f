// Receiver-log replay through the whole positioning path on the sample city,
// the code navi-replay runs (tools/navi-replay's library): a 1-hour 1 Hz log
// written by tools/nmeawriter, each epoch parsed and queued by the GPS
// replay's step, handed to the kernel by the dispatch thread, placed by the
// location tick on the virtual clock, read back and formatted as a line.
//   BM_replay/ours   fixes replayed per second of wall time; the engine's
//                    start on the data set is outside the timing.
// The drive goes round a 1.2 km x 0.8 km block of west Gothenburg at
// 36 km/h, so that the kernel's road data is refreshed as the car moves.
// Run by hand, the program prints one line on standard error:
//   replay: ours <v> fixes/s
// (target: at least 360, a 1-hour log in 10 s; median over the repetitions).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "tools/navi-replay/replay.h"
#include "tools/nmeawriter/nmea_writer.h"

namespace {

namespace nw = navi::tools;
namespace rp = navi::replay;

constexpr int kSeconds = 3600;
constexpr double kSpeedKmh = 36.0;
// The block's corners (degrees): south-west and north-east.
constexpr double kWest = 11.9400;
constexpr double kEast = 11.9600;
constexpr double kSouth = 57.6960;
constexpr double kNorth = 57.7030;
constexpr double kMetresPerDegree = 111195.0;
constexpr double kPi = 3.14159265358979323846;

std::vector<double> g_rates;

// Fixes at 1 Hz round the block, counter-clockwise from its south-west corner.
std::string DriveLog()
{
    const double east = std::cos((kSouth + kNorth) / 2 * kPi / 180.0) * kMetresPerDegree;
    const double corners[5][2] = {{kWest, kSouth}, {kEast, kSouth}, {kEast, kNorth}, {kWest, kNorth}, {kWest, kSouth}};
    std::vector<nw::NmeaFix> fixes;
    const double step = kSpeedKmh / 3.6;
    double along = 0;  // metres into the current side
    int side = 0;
    for (int k = 0; k < kSeconds; ++k) {
        const double *a = corners[side];
        const double *b = corners[side + 1];
        const double dx = (b[0] - a[0]) * east;
        const double dy = (b[1] - a[1]) * kMetresPerDegree;
        const double length = std::hypot(dx, dy);
        nw::NmeaFix f;
        f.timeMs = nw::nmeaEpochMs(2014, 1, 31, 12, 0, 0) + 1000 * int64_t{k};
        f.lon = a[0] + (b[0] - a[0]) * along / length;
        f.lat = a[1] + (b[1] - a[1]) * along / length;
        f.speedKmh = kSpeedKmh;
        f.course = std::fmod(std::atan2(dx, dy) * 180.0 / kPi + 360.0, 360.0);
        f.altitude = 20.0;
        f.satellitesUsed = 8;
        fixes.push_back(f);
        along += step;
        if (along >= length) {
            along -= length;
            side = (side + 1) % 4;
        }
    }
    return nw::nmeaLog(nw::NmeaTalker::GP, fixes);
}

void BM_replay(benchmark::State &state)
{
    static const std::string log = DriveLog();
    const rp::LogFormat format = rp::detectFormat(log);
    int32_t x = 0, y = 0;
    double heading = 0;
    rp::startCar(log, format, &x, &y, &heading);
    for (auto _ : state) {
        rp::Replayer replayer;
        std::string error;
        if (!replayer.open(NAVI_DATA_SET, x, y, heading, {}, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        int64_t lines = 0;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = replayer.run(log, [&lines](const std::string &) { ++lines; }, &error);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        replayer.close();
        if (!ok || lines != kSeconds) {
            state.SkipWithError(ok ? "a fix without its line" : error.c_str());
            return;
        }
        state.SetIterationTime(seconds);
        g_rates.push_back(kSeconds / seconds);
    }
    state.SetItemsProcessed(state.iterations() * kSeconds);
    state.SetLabel("fixes");
}

}  // namespace

BENCHMARK(BM_replay)->Name("BM_replay/ours")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    return navi::bench::RunComparisons(argc, argv, [] {
        if (!g_rates.empty()) std::fprintf(stderr, "replay: ours %.0f fixes/s\n", navi::bench::Median(g_rates));
    });
}
