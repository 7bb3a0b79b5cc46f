// IMA ADPCM decoding against libavcodec (registered here when written).
#include <benchmark/benchmark.h>
