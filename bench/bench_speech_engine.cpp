// The speech engine's runtime against peer libraries (see bench/CMakeLists.txt).
// The benchmarks register themselves from their files; none is written yet.
#include "bench/bench_main.h"

int main(int argc, char **argv)
{
    return navi::bench::RunComparisons(argc, argv, [] {});
}
