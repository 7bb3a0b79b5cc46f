/*
 * The main of a comparison bench: runs the registered benchmarks and, when
 * the program runs by hand, calls summary() to print its comparison lines on
 * stderr. Under bench/run.sh (which asks for a JSON file with
 * --benchmark_out=) the script prints them instead.
 */
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace navi::bench {

// The median of the figures of a benchmark's runs (0 without any).
inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

inline int RunComparisons(int argc, char **argv, const std::function<void()> &summary)
{
    bool byHand = true;
    for (int i = 1; i < argc; ++i) {
        byHand = byHand && std::string(argv[i]).rfind("--benchmark_out=", 0) != 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    if (byHand) summary();
    benchmark::Shutdown();
    return 0;
}

}  // namespace navi::bench
