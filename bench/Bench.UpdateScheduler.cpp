// Picking the next due server at range(0) monitored servers, beside a naive baseline: one selection
// and the release of the server with its next due time, as a worker and its refresh would. The
// baseline keeps the same entries in the same map and walks all of them for each selection. The
// clock moves on so that about one server is due per selection, as on a farm that keeps up.
#include <benchmark/benchmark.h>

#include "Common.DateTime.h"
#include "WTS.Server.UpdateScheduler.h"

#include <QString>

#include <atomic>
#include <map>

namespace BenchUpdateScheduler
{
constexpr uint32_t Interval = 5000;

QString ServerName(int64_t i)
{
    return QStringLiteral("rdsh%1").arg(i, 5, 10, QLatin1Char('0'));
}

// A clock that only moves when told to, at the cost of an addition: the manual clock of the tests
// keeps a local date too, whose arithmetic would cost more than what is measured here.
class TCountingClock : public IClock
{
public:
    uint64_t TickCount() const override { return FTick.load(std::memory_order_relaxed); }
    QDateTime LocalNow() const override { return FStart; }
    void Advance(int64_t milliseconds) { FTick.fetch_add(uint64_t(milliseconds), std::memory_order_relaxed); }

private:
    std::atomic<uint64_t> FTick{1000000};
    QDateTime FStart = QDateTime(QDate(2026, 1, 5), QTime(9, 0));
};

// Sets the counting clock for the run and puts the previous one back.
class TClockScope
{
public:
    TClockScope() : FPrevious(SetClock(Clock)) {}
    ~TClockScope() { SetClock(FPrevious); }
    std::shared_ptr<TCountingClock> Clock = std::make_shared<TCountingClock>();

private:
    std::shared_ptr<IClock> FPrevious;
};

// Collectors that are never run.
class TIdleCollector : public IWTSDataUpdate
{
public:
    TRetrieveStatus RetrieveData() override { return TRetrieveStatus::rsAllSucceeded; }
    void Cancel() override {}
    void Disconnect() override {}
    TWTSServerData GetWTSServerData() const override { return {}; }
    const TWTSUserMap& GetUsers() const override { return FUsers; }
    const TWTSProcessMap& GetProcesses() const override { return FProcesses; }
    TDateTime GetTimestamp() const override { return 0; }

private:
    TWTSUserMap FUsers;
    TWTSProcessMap FProcesses;
};

void BM_SelectAndRelease(benchmark::State& state)
{
    TClockScope clock;
    // No workers: the benchmark selects. The coordinator sleeps on the manual clock.
    auto scheduler =
        TWTSUpdateScheduler::Create(0, Interval, [](const QString&) { return std::make_shared<TIdleCollector>(); });
    scheduler->SetCheckOptions(TCheckStateType::cstNone, 300, 139);
    const int64_t servers = state.range(0);
    for (int64_t i = 0; i < servers; ++i)
        scheduler->AddToMonitoring(ServerName(i));
    const int64_t step = std::max<int64_t>(1, Interval / servers);
    int64_t found = 0;
    for (auto _ : state)
    {
        clock.Clock->Advance(step);
        const TWTSUpdateScheduler::TSelection selection = scheduler->SelectNextServer();
        if (selection.Found)
        {
            ++found;
            scheduler->ReleaseServerSlot(selection.Key, selection.ServerToken, true);
        }
    }
    state.counters["found"] = benchmark::Counter(double(found) / double(state.iterations()));
    scheduler->Clear();
}

// The naive side: the entries in a map by key, walked whole for every selection.
struct TNaiveEntry
{
    uint64_t NextScheduledUpdate = 0;
    bool IsProcessing = false;
    uint32_t CurrentInterval = Interval;
};

void BM_SelectAndReleaseNaive(benchmark::State& state)
{
    TClockScope clock;
    std::map<QString, TNaiveEntry> entries;
    const int64_t servers = state.range(0);
    for (int64_t i = 0; i < servers; ++i)
        entries.emplace(ServerName(i), TNaiveEntry{});
    QString last;
    const int64_t step = std::max<int64_t>(1, Interval / servers);
    int64_t found = 0;
    for (auto _ : state)
    {
        clock.Clock->Advance(step);
        const uint64_t now = TickCount();
        TNaiveEntry* firstDue = nullptr;
        TNaiveEntry* nextDue = nullptr;
        const QString* nextKey = nullptr;
        const QString* firstKey = nullptr;
        uint64_t earliest = UINT64_MAX;
        for (auto& [key, entry] : entries)
        {
            if (entry.IsProcessing)
                continue;
            if (entry.NextScheduledUpdate == 0 || now >= entry.NextScheduledUpdate)
            {
                if (!firstDue)
                {
                    firstDue = &entry;
                    firstKey = &key;
                }
                if (!nextDue && key > last)
                {
                    nextDue = &entry;
                    nextKey = &key;
                }
            }
            else
                earliest = std::min(earliest, entry.NextScheduledUpdate);
        }
        benchmark::DoNotOptimize(earliest);
        TNaiveEntry* chosen = nextDue ? nextDue : firstDue;
        if (!chosen)
            continue;
        ++found;
        last = nextDue ? *nextKey : *firstKey;
        // Released at once with its next due time, as the real side does.
        chosen->IsProcessing = false;
        chosen->NextScheduledUpdate = TickCount() + chosen->CurrentInterval;
    }
    state.counters["found"] = benchmark::Counter(double(found) / double(state.iterations()));
}
} // namespace BenchUpdateScheduler

BENCHMARK(BenchUpdateScheduler::BM_SelectAndRelease)->Arg(500)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BenchUpdateScheduler::BM_SelectAndReleaseNaive)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);
