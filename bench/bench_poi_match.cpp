/*
 * The POI kernel's keyword matcher, as a name search runs it on every name of
 * an area: a 4-character keyword against a name of 63 characters (the
 * longest a name holds), found as a run at the name's end, so that each
 * keyword character scans the name once and the match-position mask is
 * taken. One op is one match; the figure has no peer.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "Engine/poi/poi_parser.h"

namespace {

void BM_KeywordMatchOurs(benchmark::State &state)
{
    // 59 distinct CJK characters, then the keyword 北京西站.
    std::u16string text;
    for (char16_t c = 0x4E00; text.size() < 59; ++c) text.push_back(c);
    const std::u16string keyword = u"北京西站";
    text += keyword;
    const auto *t = reinterpret_cast<const GCHAR *>(text.c_str());
    const auto *k = reinterpret_cast<const GCHAR *>(keyword.c_str());
    const auto L = static_cast<int32_t>(text.size());
    const auto n = static_cast<int32_t>(keyword.size());
    uint64_t mask = 0;
    int32_t last = 0, matched = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(poi_parser_KeywordMatch(t, L, k, n, &mask, &last, &matched));
        benchmark::DoNotOptimize(mask);
    }
    state.SetLabel("match");
}

}  // namespace

BENCHMARK(BM_KeywordMatchOurs)->Name("BM_poi keyword match/ours");
BENCHMARK_MAIN();
