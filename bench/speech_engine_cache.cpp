// The pack cache's hit rate and callback reads (registered here when written).
#include <benchmark/benchmark.h>
