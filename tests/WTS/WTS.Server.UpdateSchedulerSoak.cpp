// A long run of the scheduler over a simulated farm; disabled by default. Run it with
//   tests_live --gtest_also_run_disabled_tests --gtest_filter='*SchedulerSoak*'
// (best in a build with -fsanitize=thread). 300 farm servers with random call latency, some failing,
// some hanging, some flapping, are monitored for 60 s of clock time while servers are removed, added
// back and forced; every handler checks that its server is still monitored and reads the data. The
// clock waits for the workers to take the due servers before it moves on.
#include "TestSupport.h"
#include "WTSSchedulerTestSupport.h"

#include "Common.PlatformClock.h"
#include "Common.SidCache.h"
#include "NetworkUtils.FarmResponder.h"
#include "Platform.Errors.h"
#include "Platform.PerfCounters.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"

#include <QSet>

#include <cstdio>
#include <random>

using namespace SchedulerTest;
using namespace platform::sim;

namespace
{
struct TSoakCounters
{
    std::atomic<int> Refreshes{0};
    std::atomic<int> Skipped{0};
    std::atomic<int> Overlaps{0}; // a collector refreshed by two threads at once
};

// The real collector, counting how often two threads are inside one collector's refresh.
class TSoakCollector : public TWTSDataUpdate
{
public:
    TSoakCollector(const QString& name, TSoakCounters& counters) : TWTSDataUpdate(name), FCounters(counters) {}
    TRetrieveStatus RetrieveData() override
    {
        if (FInFlight.fetch_add(1) > 0)
            FCounters.Overlaps.fetch_add(1);
        const TRetrieveStatus status = TWTSDataUpdate::RetrieveData();
        FInFlight.fetch_sub(1);
        FCounters.Refreshes.fetch_add(1);
        if (status == TRetrieveStatus::rsSkipped)
            FCounters.Skipped.fetch_add(1);
        return status;
    }

private:
    TSoakCounters& FCounters;
    std::atomic<int> FInFlight{0};
};
// The farm's answers, except that the flapping servers do not answer while they are away.
class TSoakResponder : public IProbeResponder
{
public:
    TSoakResponder(std::shared_ptr<SimFarm> farm, QSet<QString> flapping)
        : FFarm(std::move(farm)), FFlapping(std::move(flapping))
    {
    }
    bool TryAnswer(const QString& host, TProbeAnswer& answer) override
    {
        if (!FFarm.TryAnswer(host, answer))
            return false;
        if (Away.load() && FFlapping.contains(TWTSUpdateScheduler::ServerKey(host)))
            answer.Reachable = false;
        return true;
    }
    std::atomic<bool> Away{false};

private:
    TFarmProbeResponder FFarm;
    const QSet<QString> FFlapping;
};
} // namespace

class SchedulerSoak : public TSchedulerFixture
{
};

TEST_F(SchedulerSoak, DISABLED_ThreeHundredFarmServersForAMinute)
{
    const auto previousTime = platform::SetTimeSource(std::make_shared<TSharedClockTimeSource>());
    SidCache().Clear();
    const uint32_t seed = TestSupport::RandomSeed(20261214);
    SCOPED_TRACE(TestSupport::SeedTrace(seed));
    std::mt19937 random(seed);
    auto farm = GenerateFarm(7, 300);
    const std::vector<std::u16string> names = farm->ServerNames();
    ASSERT_EQ(names.size(), 300u);
    std::vector<std::u16string> hanging, flapping;
    for (size_t i = 0; i < names.size(); ++i)
    {
        const uint32_t latency = std::uniform_int_distribution<uint32_t>(0, 2)(random);
        farm->EditServer(names[i], [latency](SimServer& s) { s.LatencyMs = latency; });
        if (i % 100 == 7)
        {
            farm->InjectFault(names[i], SimFault{SimCall::EnumerateProcesses, 0, 0, true, -1});
            hanging.push_back(names[i]);
        }
        else if (i % 50 == 3)
            farm->InjectFault(names[i],
                              SimFault{SimCall::OpenServer, platform::RPC_S_SERVER_UNAVAILABLE, 0, false, -1});
        else if (i % 60 == 5)
            farm->InjectFault(names[i],
                              SimFault{SimCall::EnumerateSessions, platform::ERROR_ACCESS_DENIED, 0, false, -1});
        else if (i % 30 == 11)
            flapping.push_back(names[i]);
    }
    auto installation = std::make_unique<SimFarmInstallation>(farm);
    QSet<QString> flappingKeys;
    for (const auto& name : flapping)
        flappingKeys.insert(TWTSUpdateScheduler::ServerKey(QString::fromStdU16String(name)));
    const auto responder = std::make_shared<TSoakResponder>(farm, flappingKeys);
    const auto previousResponder = SetProbeResponder(responder);

    TSoakCounters counters;
    FScheduler = TWTSUpdateScheduler::Create(
        10, 5000, [&counters](const QString& key) { return std::make_shared<TSoakCollector>(key, counters); });
    TWTSUpdateScheduler& scheduler = *FScheduler;
    scheduler.SetCheckOptions(TCheckStateType::cstPing, 300, 139);

    // Main-thread view of what is monitored; the handlers compare against it.
    QSet<QString> monitored, removed, refreshed;
    int updates = 0, failures = 0, timeouts = 0, flips = 0, strays = 0, removals = 0, readds = 0;
    size_t rows = 0;
    Listen(
        [&](const TServerReport& report)
        {
            const QString& key = report.ServerKey;
            if (!monitored.contains(key))
                ++strays;
            switch (report.Kind)
            {
            case TServerReport::TKind::rkSnapshot:
            {
                ++updates;
                refreshed.insert(key);
                // Read like the live view does, without locks.
                const TWTSServerSnapshot& snapshot = *report.Snapshot;
                rows += (snapshot.Users ? snapshot.Users->size() : 0) +
                        (snapshot.Processes ? snapshot.Processes->size() : 0);
                rows += size_t(snapshot.ServerData.Failures.size());
                break;
            }
            case TServerReport::TKind::rkFailed:
                ++failures;
                if (!report.Failures.isEmpty() && report.Failures.front().Group == TCollectGroup::cgTimeout)
                    ++timeouts;
                break;
            case TServerReport::TKind::rkReachability:
                ++flips;
                break;
            }
        });

    for (const auto& name : names)
    {
        const QString key = TWTSUpdateScheduler::ServerKey(QString::fromStdU16String(name));
        monitored.insert(key);
        scheduler.AddToMonitoring(key);
    }
    int maxThreads = 0;
    const auto pick = [&random](const QSet<QString>& set)
    {
        auto it = set.begin();
        std::advance(it, std::uniform_int_distribution<qsizetype>(0, set.size() - 1)(random));
        return *it;
    };
    const auto waiting = [&] { // due servers no worker has taken yet
        const uint64_t now = FClock->TickCount();
        int count = 0;
        for (const QString& key : monitored)
        {
            const auto info = scheduler.ServerInfo(key);
            count += info && !info->IsProcessing && info->NextScheduledUpdate <= now;
        }
        return count;
    };
    const auto chance = [&random](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };

    for (int step = 0; step < 600; ++step) // 60 s of clock time in steps of 100 ms
    {
        FClock->Step(100);
        if (step % 5 == 0)
        {
            if (chance(0.6) && !monitored.isEmpty())
            {
                const QString key = pick(monitored);
                monitored.remove(key);
                removed.insert(key);
                scheduler.RemoveFromMonitoring(key);
                ++removals;
            }
            if (chance(0.5) && !removed.isEmpty())
            {
                const QString key = pick(removed);
                removed.remove(key);
                monitored.insert(key);
                scheduler.AddToMonitoring(key);
                ++readds;
            }
            if (chance(0.3) && !monitored.isEmpty())
                scheduler.ForceUpdate(pick(monitored));
        }
        if (step % 150 == 75 || step % 150 == 0)
        {
            // The flapping servers go away for 15 s (three intervals) and come back for 15 s. Away,
            // they answer no probe and every call fails, the counters' included.
            const bool away = step % 150 == 75;
            responder->Away = away;
            for (const auto& name : flapping)
            {
                farm->ClearFaults(name);
                if (!away)
                    continue;
                for (SimCall call : {SimCall::OpenServer, SimCall::EnumerateSessions, SimCall::EnumerateProcesses})
                    farm->InjectFault(name, SimFault{call, platform::RPC_S_SERVER_UNAVAILABLE, 0, false, -1});
                farm->InjectFault(name,
                                  SimFault{SimCall::PdhCollect, platform::PDH_CANNOT_CONNECT_MACHINE, 0, false, -1});
            }
        }
        // The clock moves on once the workers have taken every due server (or after half a second
        // of real time), so that the servers are refreshed about as often as the interval says.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        do
        {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (std::chrono::steady_clock::now() < until && waiting() > 0);
        maxThreads = std::max(maxThreads, scheduler.RunningThreadCount());
    }

    // The owner's shutdown: receiver off, stop, let hanging calls go, drain, release; all threads end.
    scheduler.SetOnReport(nullptr);
    scheduler.StopMonitoring();
    for (const auto& name : hanging)
    {
        farm->ClearFaults(name);
        farm->StopBlocking(name);
    }
    Shutdown();

    std::printf("soak: %d refreshes, %d updates of %d servers, %d failures (%d time-outs), %d reachability changes,\n"
                "      %zu rows read, %d removals, %d re-adds, up to %d threads; %d overlaps, %d skipped,\n"
                "      %d stray reports\n",
                counters.Refreshes.load(), updates, int(refreshed.size()), failures, timeouts, flips, rows, removals,
                readds, maxThreads, counters.Overlaps.load(), counters.Skipped.load(), strays);
    EXPECT_EQ(counters.Overlaps.load(), 0);
    EXPECT_EQ(counters.Skipped.load(), 0);
    EXPECT_EQ(strays, 0);
    EXPECT_GT(refreshed.size(), 250); // all but the failing and hanging ones and some removed early
    EXPECT_GT(timeouts, 0);
    EXPECT_GT(flips, 0);
    EXPECT_LE(maxThreads, 11);

    SetProbeResponder(previousResponder);
    installation.reset();
    SidCache().Clear();
    platform::SetTimeSource(previousTime);
}
