/*
 * Distance and heading of point pairs for the positioning kernel:
 *
 *   loc geometry   ours: cmCalDistanceP2P + cmCalAziOfLine (rhumb line on the
 *                  kernel's sphere, heading through the longitude scale table)
 *                  against GeographicLib's Geodesic::WGS84().Inverse, which
 *                  gives the distance and the azimuth in one call.
 *
 * 4,096 pairs of points in the sample city's extent (western Gothenburg,
 * 11.85-11.99 E, 57.66-57.76 N), from a fixed seed, each pair under 10 km,
 * the kind of distances the kernel measures many times per fix. Both sides get
 * the same points: ours as millionths of a degree, the peer as degrees
 * (converted outside the timing).
 *
 * One item is one pair (label "pairs"). Benchmarks are named
 * BM_<comparison>/<side> for bench/run.sh; run by hand, the program prints the
 * comparison line (in pairs/s) on stderr itself when both sides ran.
 */
#include <GeographicLib/Geodesic.hpp>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Engine/location/cm_geo.h"
#include "bench/bench_main.h"

namespace {

constexpr int32_t kPairs = 4096;
constexpr uint32_t kSeed = 20261213;
constexpr double kMaxMetres = 10000.0;
constexpr double kWest = 11.85;
constexpr double kEast = 11.99;
constexpr double kSouth = 57.66;
constexpr double kNorth = 57.76;
const char *const kComparison = "loc geometry";

struct Pair {
    int32_t x1, y1, x2, y2;         // millionths of a degree
    double lat1, lon1, lat2, lon2;  // degrees, the same points
};

const std::vector<Pair> &Pairs()
{
    static const std::vector<Pair> pairs = [] {
        std::vector<Pair> v;
        std::mt19937 random(kSeed);
        std::uniform_int_distribution<int32_t> lon(static_cast<int32_t>(kWest * 1e6),
                                                   static_cast<int32_t>(kEast * 1e6));
        std::uniform_int_distribution<int32_t> lat(static_cast<int32_t>(kSouth * 1e6),
                                                   static_cast<int32_t>(kNorth * 1e6));
        const GeographicLib::Geodesic &wgs84 = GeographicLib::Geodesic::WGS84();
        while (static_cast<int32_t>(v.size()) < kPairs) {
            Pair p{};
            p.x1 = lon(random);
            p.y1 = lat(random);
            p.x2 = lon(random);
            p.y2 = lat(random);
            p.lon1 = p.x1 * 1e-6;
            p.lat1 = p.y1 * 1e-6;
            p.lon2 = p.x2 * 1e-6;
            p.lat2 = p.y2 * 1e-6;
            double s12 = 0.0;
            wgs84.Inverse(p.lat1, p.lon1, p.lat2, p.lon2, s12);
            if (s12 < kMaxMetres) {
                v.push_back(p);
            }
        }
        return v;
    }();
    return pairs;
}

std::map<std::string, std::vector<double>> s_rates;

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Finish(benchmark::State &state, const char *side, double seconds)
{
    state.SetItemsProcessed(state.iterations() * kPairs);
    state.SetLabel("pairs");
    if (seconds > 0) {
        s_rates[side].push_back(static_cast<double>(state.iterations()) * kPairs / seconds);
    }
}

void BM_Ours(benchmark::State &state)
{
    const std::vector<Pair> &pairs = Pairs();
    cmInitLngPerLat();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const Pair &p : pairs) {
            double metres = cmCalDistanceP2P(p.x1, p.y1, 0, p.x2, p.y2);
            int32_t heading = cmCalAziOfLine(p.x1, p.y1, p.x2, p.y2);
            benchmark::DoNotOptimize(metres);
            benchmark::DoNotOptimize(heading);
        }
    }
    Finish(state, "ours", Seconds(start));
}

void BM_GeographicLib(benchmark::State &state)
{
    const std::vector<Pair> &pairs = Pairs();
    const GeographicLib::Geodesic &wgs84 = GeographicLib::Geodesic::WGS84();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (const Pair &p : pairs) {
            double metres = 0.0;
            double azi1 = 0.0;
            double azi2 = 0.0;
            wgs84.Inverse(p.lat1, p.lon1, p.lat2, p.lon2, metres, azi1, azi2);
            benchmark::DoNotOptimize(metres);
            benchmark::DoNotOptimize(azi1);
        }
    }
    Finish(state, "geographiclib", Seconds(start));
}

const bool kRegistered = [] {
    const std::string name = std::string("BM_") + kComparison;
    benchmark::RegisterBenchmark((name + "/ours").c_str(), BM_Ours);
    benchmark::RegisterBenchmark((name + "/geographiclib").c_str(), BM_GeographicLib);
    return true;
}();

}  // namespace

int main(int argc, char **argv)
{
    return navi::bench::RunComparisons(argc, argv, [] {
        const auto ours = s_rates.find("ours");
        const auto peer = s_rates.find("geographiclib");
        if (ours != s_rates.end() && peer != s_rates.end()) {
            const double o = navi::bench::Median(ours->second);
            const double g = navi::bench::Median(peer->second);
            std::fprintf(stderr, "%s: ours %.0f pairs/s, geographiclib %.0f pairs/s, ratio %.2f\n", kComparison, o, g,
                         g > 0 ? o / g : 0.0);
        }
    });
}
