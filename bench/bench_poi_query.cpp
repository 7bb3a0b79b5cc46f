/*
 * navi-poi's keyword search through the public API (tools/navi-poi/poi_query.h:
 * VMBL_StartSearchPOI to message 1028, the result pages), over the build
 * tree's data set and over the national set repeated 45 times (poibuild
 * --scale 45, 700,000 names), each in a process of its own (the engine is one
 * per process):
 *
 *   poi name scan p99/national, /700k: the 99th percentile of the wall time
 *     from the request to message 1028 of whole-country searches by 1,000
 *     Chinese keywords of 1 to 4 characters cut from real names (fixed seed);
 *   poi abort, poi abort/700k: the worst of 30 aborts of a whole-country
 *     search that walks every area (a keyword no name holds): from the
 *     public abort (VMBL_AbortSearchPOI, the run state set to stop) to the
 *     search's message 1028. The search is aborted 5 ms after its request.
 *
 * Figures of their own (no peer), in ms. The data set is NAVI_DATA_SET (the
 * optimised tree's navi-data), or the folder in the environment variable
 * NAVI_BENCH_DATA_SET when set.
 */
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_poi_sets.h"
#include "tests/tools/poi_places_truth.h"
#include "tools/navi-poi/poi_query.h"

namespace {

namespace fs = std::filesystem;
using navi::bench::poisets::dataSet;
using navi::bench::poisets::inChild;
using navi::bench::poisets::percentile;
using navi::bench::poisets::scaled;
using navi::poiquery::Answer;
using navi::poiquery::Host;
using navi::poiquery::Query;

constexpr int kKeywords = 1000;
constexpr uint32_t kSeed = 20261218;
constexpr int kAborts = 30;
constexpr auto kAbortAfter = std::chrono::milliseconds(5);
// A keyword no name holds: the search walks every area.
constexpr const char *kNowhere = "鑫鑫鑫鑫";

// Chinese keywords of 1 to 4 characters cut from real names.
std::vector<std::string> keywords(const std::string &set)
{
    const std::vector<navi::test::poiplaces::Place> places =
        navi::test::poiplaces::readPlaces(fs::path(set) / "data" / "chn");
    std::vector<size_t> order(places.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 random(kSeed);
    std::shuffle(order.begin(), order.end(), random);
    std::vector<std::string> out;
    for (size_t i : order) {
        if (out.size() == static_cast<size_t>(kKeywords)) break;
        const icu::UnicodeString name = icu::UnicodeString::fromUTF8(places[i].name);
        bool han = name.length() > 0;
        for (int32_t k = 0; k < name.length() && han; k = name.moveIndex32(k, 1))
            han = u_getIntPropertyValue(name.char32At(k), UCHAR_SCRIPT) == USCRIPT_HAN;
        if (!han) continue;
        const int32_t chars = name.countChar32();
        const int32_t length = std::min<int32_t>(chars, 1 + static_cast<int32_t>(random() % 4));
        const int32_t start = static_cast<int32_t>(random() % static_cast<uint32_t>(chars - length + 1));
        const int32_t from = name.moveIndex32(0, start);
        std::string keyword;
        name.tempSubString(from, name.moveIndex32(from, length) - from).toUTF8String(keyword);
        out.push_back(keyword);
    }
    return out;
}

// The p99 of the keywords' searches over the whole country of set.
double nameScanP99(const std::string &set, const std::vector<std::string> &words)
{
    Host host;
    std::string why;
    if (!host.start(set, &why)) {
        std::fprintf(stderr, "bench_poi_query: %s\n", why.c_str());
        return -1;
    }
    std::vector<double> ms;
    for (const std::string &w : words) {
        Query q;
        q.text = w;
        q.city = navi::poiquery::kWholeCountry;
        Answer a;
        if (!host.run(q, &a, &why)) {
            std::fprintf(stderr, "bench_poi_query: %s: %s\n", w.c_str(), why.c_str());
            return -1;
        }
        ms.push_back(a.ms);
    }
    return percentile(ms, 99);
}

// The worst time from the abort to message 1028 of kAborts whole-country searches.
double abortWorst(const std::string &set)
{
    Host host;
    std::string why;
    if (!host.start(set, &why)) {
        std::fprintf(stderr, "bench_poi_query: %s\n", why.c_str());
        return -1;
    }
    double worst = 0;
    for (int i = 0; i < kAborts; ++i) {
        Query q;
        q.text = kNowhere;
        q.city = navi::poiquery::kWholeCountry;
        if (!host.begin(q, &why)) return -1;
        std::this_thread::sleep_for(kAbortAfter);
        const auto at = host.abort();
        Answer a;
        if (!host.wait(&a, &why)) return -1;
        worst = std::max(worst, std::chrono::duration<double, std::milli>(host.finishedAt() - at).count());
    }
    return worst;
}

void report(benchmark::State &state, double ms, const std::string &why)
{
    if (ms < 0) {
        state.SkipWithError(why.empty() ? "the search failed (see stderr)" : why.c_str());
        return;
    }
    state.counters["ms"] = ms;
}

void BM_NameScanNational(benchmark::State &state)
{
    const std::string set = dataSet();
    double ms = -1;
    for (auto _ : state) ms = inChild([&] { return nameScanP99(set, keywords(set)); });
    report(state, ms, "");
}

void BM_NameScan700k(benchmark::State &state)
{
    const std::string set = dataSet();
    double ms = -1;
    for (auto _ : state) {
        if (scaled().set.empty()) break;
        // The same keywords, drawn from the national set.
        ms = inChild([&] { return nameScanP99(scaled().set, keywords(set)); });
    }
    report(state, ms, scaled().why);
}

void BM_AbortNational(benchmark::State &state)
{
    const std::string set = dataSet();
    double ms = -1;
    for (auto _ : state) ms = inChild([&] { return abortWorst(set); });
    report(state, ms, "");
}

void BM_Abort700k(benchmark::State &state)
{
    double ms = -1;
    for (auto _ : state) {
        if (scaled().set.empty()) break;
        ms = inChild([&] { return abortWorst(scaled().set); });
    }
    report(state, ms, scaled().why);
}

}  // namespace

BENCHMARK(BM_NameScanNational)->Name("BM_poi name scan p99/ours/national")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameScan700k)->Name("BM_poi name scan p99/ours/700k")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AbortNational)->Name("BM_poi abort/ours")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Abort700k)->Name("BM_poi abort/ours/700k")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
