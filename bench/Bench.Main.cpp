// Benchmarks of the speed and memory targets; one file per area.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
