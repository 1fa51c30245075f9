// The inspector dock's main-thread cost at the largest farm the live lists are built for (500 servers): one simulated
// second of data arrivals (one server's refresh every 10 ms) with the dock showing a focused server and,
// apart, the servers overview. The dock refreshes through its gate (at most four times a second); beside
// it the naive way, a refresh and repaint on every arrival. Each iteration is one simulated second; its
// time is the inspector's work alone (model refresh, tree and card repaint), so "ms per second" reads
// directly. Target: at most 5 ms of main-thread time per second.
#include <benchmark/benchmark.h>

#include "Bench.Application.h"
#include "Common.DateTime.h"
#include "Inspector.RefreshGate.h"
#include "WTS.Inspector.Frame.h"
#include "WTS.KPI.Options.h"
#include "WTS.KPI.h"
#include "WTS.LiveLists.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <memory>

namespace BenchInspector
{
constexpr int Servers = 500;
constexpr int SessionsPerServer = 20;
constexpr int ArrivalsPerSecond = 100;
constexpr int ArrivalStepMs = 1000 / ArrivalsPerSecond;

TWTSServerData ServerData(int s, int tick)
{
    TWTSServerData data;
    data.CountersValid = data.SessionsValid = data.ProcessesValid = true;
    data.MemoryTotal = 64ull << 30;
    data.MemoryUsage = (20ull + (s + tick) % 30) << 30;
    data.MemoryAvailable = data.MemoryTotal - data.MemoryUsage;
    data.MemoryUsagePercent = 100.0 * double(data.MemoryUsage) / double(data.MemoryTotal);
    data.CPUUsage = (s * 37 + tick * 7) % 100;
    data.DiskFreeSpacePercent = 10 + s % 60;
    data.DiskFreeMB = 20000 + s;
    data.SystemUptime = 86400.0 * (1 + s % 40) + tick;
    data.AvgTcpRtt = 20 + (s + tick) % 50;
    return data;
}

struct TBenchFarm
{
    TWTSLiveLists Lists;
    TWTSKPIAdapter Adapter{10};
    int Tick = 0;

    TBenchFarm()
    {
        TWTSKPIOptions options;
        options.SetDefaults();
        KPIOptionsManagerInstance().ApplyOptions(options);
        for (int s = 0; s < Servers; ++s)
        {
            TWTServer* server = Lists.AddServer(QStringLiteral("RDSH%1").arg(s, 3, 10, QLatin1Char('0')), QString());
            Arrive(server, s);
            TWTSUserMap users;
            for (int u = 0; u < SessionsPerServer; ++u)
            {
                TWTSUserData d;
                d.SessionId = uint32_t(u + 1);
                d.UserName = QStringLiteral("user%1").arg(s * SessionsPerServer + u);
                d.State = u % 7 == 0 ? 4 : 0;
                d.CPUUsage = u % 13;
                users[d.SessionId] = d;
            }
            server->UserList()->UpdateListFromData(&users);
        }
        Adapter.Sample(Lists.Servers(), true);
    }
    void Arrive(TWTServer* server, int s)
    {
        TWTSServerSnapshot snapshot;
        snapshot.Sequence = uint64_t(++Tick);
        snapshot.Status = TRetrieveStatus::rsAllSucceeded;
        snapshot.ServerData = ServerData(s, Tick);
        server->ApplyUpdateData(snapshot);
        server->SetUpdateStatus(TRetrieveStatus::rsAllSucceeded);
    }
    // The next server's refresh, and the cards' sampling that follows it (not the inspector's work).
    void NextArrival()
    {
        const int s = Tick % Servers;
        Arrive(Lists.Servers()->Item(s), s);
        Adapter.Sample(Lists.Servers(), false);
        Adapter.Readings(TWTSKPIScope::ksServers);
    }
};

TBenchFarm& Farm()
{
    static TBenchFarm* farm = []
    {
        BenchApplication();
        return new TBenchFarm(); // lives to the end of the program
    }();
    return *farm;
}

// The dock's frame for the servers list, shown offscreen at its default size.
std::unique_ptr<TWTSInspectorFrame> MakeFrame(bool focused)
{
    auto frame = std::make_unique<TWTSInspectorFrame>();
    frame->SetOverviewSource(TWTSKPIScope::ksServers,
                             [](TWTSKPIScope scope) { return Farm().Adapter.Readings(scope); });
    frame->resize(360, 640);
    frame->show();
    frame->SetSubject(focused ? Farm().Lists.Servers()->Item(0) : nullptr);
    QCoreApplication::processEvents();
    return frame;
}

void RunSecond(benchmark::State& state, bool gated)
{
    TBenchFarm& farm = Farm();
    auto frame = MakeFrame(state.range(0) != 0);
    uint64_t clock = 0;
    TInspectorRefreshGate gate;
    for (auto _ : state)
    {
        double spentMs = 0, modelMs = 0, paintMs = 0;
        uint64_t dueAt = 0;
        int refreshes = 0;
        for (int a = 0; a < ArrivalsPerSecond; ++a)
        {
            clock += ArrivalStepMs;
            farm.NextArrival();
            bool run = !gated;
            if (gated)
            {
                if (gate.Pending() && clock >= dueAt)
                    run = true; // the gate's timer fired
                else if (!gate.Pending())
                {
                    const uint64_t delay = gate.Arrived(clock);
                    run = delay == 0;
                    dueAt = clock + delay;
                }
            }
            if (!run)
                continue;
            gate.Served(clock);
            QElapsedTimer timer;
            timer.start();
            frame->RefreshValues();
            const double refreshMs = double(timer.nsecsElapsed()) / 1e6;
            QCoreApplication::processEvents();
            const double allMs = double(timer.nsecsElapsed()) / 1e6;
            spentMs += allMs;
            modelMs += refreshMs;
            paintMs += allMs - refreshMs;
            ++refreshes;
        }
        state.SetIterationTime(spentMs / 1000.0);
        state.counters["refreshes"] = refreshes;
        state.counters["model_ms"] = modelMs;
        state.counters["paint_ms"] = paintMs;
    }
}

void BM_InspectorSecondGated(benchmark::State& state)
{
    RunSecond(state, true);
}

void BM_InspectorSecondNaive(benchmark::State& state)
{
    RunSecond(state, false);
}
} // namespace BenchInspector

// Argument: 1 a focused server, 0 the servers overview.
// A fixed count of simulated seconds: the arrivals' sampling, outside the measured time, costs far more
// than the dock, and a count chosen from the measured time alone would run for many minutes. Short
// repetitions and their median: one second stalled by another process does not move the figure.
BENCHMARK(BenchInspector::BM_InspectorSecondGated)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(4)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BenchInspector::BM_InspectorSecondNaive)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(2)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
