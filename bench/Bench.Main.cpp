// Benchmarks of the speed and memory targets; one file per area.
#include "Common.WorkerPools.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    // The pools the program creates at start (the collector's set-up runs on one of them).
    CreateWorkerPools();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ReleaseWorkerPools();
    return 0;
}
