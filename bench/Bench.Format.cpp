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

// A log call formats with the user's locale: the settings come from the per-thread cache...
static void BM_FormatWithCachedLocaleSettings(benchmark::State& state)
{
    const QString format = QStringLiteral("Server %s refreshed in %d ms (%.1f%% CPU)");
    for (auto _ : state)
        benchmark::DoNotOptimize(Format(format, {QStringLiteral("rds-01"), 125, 37.25}));
}
BENCHMARK(BM_FormatWithCachedLocaleSettings);

// ...against the naive baseline that builds them from the locale on every call.
static void BM_FormatBuildingLocaleSettingsEachCall(benchmark::State& state)
{
    const QString format = QStringLiteral("Server %s refreshed in %d ms (%.1f%% CPU)");
    for (auto _ : state)
        benchmark::DoNotOptimize(Format(TFormatSettings::FromLocale(), format, {QStringLiteral("rds-01"), 125, 37.25}));
}
BENCHMARK(BM_FormatBuildingLocaleSettingsEachCall);
