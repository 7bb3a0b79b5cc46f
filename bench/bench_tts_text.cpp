// The speech engine's text intake: decoding Chinese text into GBK runs
// against ICU's converters, and the preprocessor's time per prompt.
// Placeholder: no benchmark is registered yet (run.sh skips the program).
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
