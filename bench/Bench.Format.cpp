#include <benchmark/benchmark.h>

#include "Common.Format.h"

static void BM_FormatLogLine(benchmark::State& state)
{
    const TFormatSettings settings = TFormatSettings::Invariant();
    const QString format = QStringLiteral("Server %s refreshed in %d ms (%.1f%% CPU)");
    for (auto _ : state)
        benchmark::DoNotOptimize(Format(settings, format, {QStringLiteral("rds-01"), 125, 37.25}));
}
BENCHMARK(BM_FormatLogLine);
