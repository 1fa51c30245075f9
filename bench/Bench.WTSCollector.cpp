// One collector refresh of a busy farm server: 50 user sessions, 2000 processes.
#include <benchmark/benchmark.h>

#include "Common.DateTime.h"
#include "Common.PlatformClock.h"
#include "WTS.Server.DataUpdate.h"
#include "sim/Sim.Farm.h"
#include "sim/Sim.Providers.h"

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

void BM_CollectorRefresh_50Sessions2000Processes(benchmark::State& state)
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
    farm->PopulateServer(server, 50, 2000);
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

BENCHMARK(BenchWTSCollector::BM_CollectorRefresh_50Sessions2000Processes)->Unit(benchmark::kMillisecond);
