// One collector refresh of a farm server: range(0) user sessions, range(1) processes.
#include <benchmark/benchmark.h>

#include "Common.DateTime.h"
#include "Common.PlatformClock.h"
#include "WTS.Server.DataUpdate.h"
#include "sim/Sim.Farm.h"
#include "sim/Sim.Providers.h"

#include <iterator>

namespace BenchWTSCollector
{
// Counters as the counter group would report them, so the CPU shares are computed too.
class TCollector : public TWTSDataUpdate
{
public:
    using TWTSDataUpdate::TWTSDataUpdate;

protected:
    bool CountersInitialized() override { return true; }
    bool CollectCounterGroup() override
    {
        ResetCounterValues();
        FWTSServerData.CountersValid = true;
        FWTSServerData.CPUUsage = 35;
        FWTSServerData.MemoryTotal = 256ull << 30;
        return true;
    }
};

void BM_CollectorRefresh(benchmark::State& state)
{
    auto clock = std::make_shared<TManualClock>();
    auto previousClock = SetClock(clock);
    auto previousTime = platform::SetTimeSource(std::make_shared<TSharedClockTimeSource>());
    auto farm = std::make_shared<platform::sim::SimFarm>(99);
    platform::sim::SimServer server;
    server.Name = u"BENCH-RDSH01";
    server.DomainName = u"HALDEN";
    server.PhysicalMemory = 256ull << 30;
    server.ProcessorCount = 16;
    server.Load = 35;
    server.Dynamic = false;
    farm->PopulateServer(server, int(state.range(0)), int(state.range(1)));
    // Each user session starts programs of its own: end the newest beyond the process count asked for.
    while (server.Processes.size() > size_t(state.range(1)))
        server.Processes.erase(std::prev(server.Processes.end()));
    farm->AddServer(server);
    {
        platform::sim::SimFarmInstallation installed(farm);
        auto collector = std::make_shared<TCollector>(QStringLiteral("BENCH-RDSH01"));
        collector->RetrieveData(); // connects and fills the SID cache
        for (auto _ : state)
        {
            state.PauseTiming();
            clock->Advance(5000);
            farm->Server(u"BENCH-RDSH01"); // the farm's own five seconds of work stay outside the measurement
            state.ResumeTiming();
            benchmark::DoNotOptimize(collector->RetrieveData());
        }
        state.counters["processes"] = double(collector->GetProcesses().size());
        state.counters["sessions"] = double(collector->Sessions().size());
    }
    platform::SetTimeSource(previousTime);
    SetClock(previousClock);
}
} // namespace BenchWTSCollector

BENCHMARK(BenchWTSCollector::BM_CollectorRefresh)
    ->Args({50, 2000})
    ->Args({200, 400})
    ->ArgNames({"sessions", "processes"})
    ->Unit(benchmark::kMillisecond);
