// G.723.1 decoding against libavcodec (registered here when written).
#include <benchmark/benchmark.h>
