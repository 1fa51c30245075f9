// Trimming the account answers once the 4,001st live answer arrives: down to 3,600 entries, the
// earliest-expiring first. The cache finds them with one partial sort; next to it the naive way, one full pass
// over the map for every entry removed (400 passes over about 4,000 entries), which runs under the cache's lock.
#include <benchmark/benchmark.h>

#include "Directory.Cache.h"

#include <QHash>

namespace BenchDirectoryCache
{
constexpr int Cap = 4000;

TDirectoryUser Answer(int i)
{
    return TDirectoryUser::Make(QStringLiteral("AD"), QStringLiteral("user%1").arg(i), TDirectoryLookupState::dlsFound);
}

// The answers' expiries spread over a day, in an order unrelated to their keys.
TDateTime ExpiryOf(int i)
{
    return Now() + 1.0 + double((i * 7919) % Cap) / Cap;
}

void NaiveTrim(QHash<QString, TDirectoryAnswer<TDirectoryUser>>& entries, int target)
{
    while (entries.size() > target)
    {
        auto earliest = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->ExpiresAt < earliest->ExpiresAt)
                earliest = it;
        entries.erase(earliest);
    }
}
} // namespace BenchDirectoryCache

static void BM_DirectoryCacheTrimPartialSort(benchmark::State& state)
{
    using namespace BenchDirectoryCache;
    for (auto _ : state)
    {
        state.PauseTiming();
        TDirectoryAnswerMap<TDirectoryUser> map(Cap);
        for (int i = 0; i < Cap; ++i)
            map.Put(QStringLiteral("ad\\user%1").arg(i), Answer(i), ExpiryOf(i));
        state.ResumeTiming();
        map.Put(QStringLiteral("ad\\newest"), Answer(Cap), ExpiryOf(Cap));
        benchmark::DoNotOptimize(map.Count());
    }
}
BENCHMARK(BM_DirectoryCacheTrimPartialSort)->Unit(benchmark::kMicrosecond);

static void BM_DirectoryCacheTrimNaivePasses(benchmark::State& state)
{
    using namespace BenchDirectoryCache;
    for (auto _ : state)
    {
        state.PauseTiming();
        QHash<QString, TDirectoryAnswer<TDirectoryUser>> entries;
        for (int i = 0; i <= Cap; ++i)
            entries.insert(QStringLiteral("ad\\user%1").arg(i), {Answer(i), ExpiryOf(i), false});
        state.ResumeTiming();
        NaiveTrim(entries, Cap * 90 / 100);
        benchmark::DoNotOptimize(entries.size());
    }
}
BENCHMARK(BM_DirectoryCacheTrimNaivePasses)->Unit(benchmark::kMicrosecond);
