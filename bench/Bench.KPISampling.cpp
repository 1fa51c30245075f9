// One summary-card sampling pass at the largest farm the live lists are built for (500 servers, 50,000 sessions and
// 100,000 processes) and at twice that. The pass keeps each server's folds while its lists stay as they were:
//   BM_KPISamplePass       a pass over kept folds (the window's thread's pass every sampling interval, the
//                          refreshes that came meanwhile folded as they arrived); target 5 ms at 1,000 servers
//   BM_KPISampleFullPass   a pass that reads every entity (every fold dropped first): what each pass cost
//                          before the folds were kept, and the cost when every server changed at once
//   BM_KPIRefreshParts     folding the servers whose lists a refresh changed: a tenth of them (a second's arrivals
//                          at the default 10 s refresh, which the window folds together), a hundredth, or none
//                          (the walk over the servers alone)
// Next to them a naive pass that walks the same lists and builds its five distinct-text sets anew (ordered
// sets of upper-cased copies, the joined texts made per entity), as a sorted string list compared without
// regard to case would.
#include <benchmark/benchmark.h>

#include "Bench.Application.h"
#include "WTS.KPI.h"
#include "WTS.LiveLists.h"
#include "WTS.Utils.h"

#include <map>
#include <memory>
#include <set>

namespace BenchKPISampling
{
constexpr int SessionsPerServer = 100;
constexpr int ProcessesPerServer = 200;

// The live lists of a farm of that many servers, built once per size.
TWTSLiveLists& Farm(int servers)
{
    static std::map<int, std::unique_ptr<TWTSLiveLists>> farms;
    std::unique_ptr<TWTSLiveLists>& lists = farms[servers];
    if (!lists)
    {
        BenchApplication();
        auto farm = std::make_unique<TWTSLiveLists>();
        const TDateTime now = Now();
        const char* images[] = {"explorer.exe", "chrome.exe", "WINWORD.EXE", "outlook.exe", "Teams.exe",
                                "svchost.exe",  "csrss.exe",  "rdpclip.exe", "excel.exe",   "acrord32.exe"};
        for (int s = 0; s < servers; ++s)
        {
            TWTServer* server = farm->AddServer(QStringLiteral("RDSH%1").arg(s, 4, 10, QLatin1Char('0')), QString());
            TWTSServerData data;
            data.CountersValid = data.SessionsValid = data.ProcessesValid = data.ProcessCPUValid = true;
            data.DiskFreeValid = data.UptimeValid = true;
            data.MemoryTotal = 64ull << 30;
            data.MemoryUsage = (20ull + s % 30) << 30;
            data.MemoryAvailable = data.MemoryTotal - data.MemoryUsage;
            data.MemoryUsagePercent = 100.0 * double(data.MemoryUsage) / double(data.MemoryTotal);
            data.CPUUsage = (s * 37) % 100;
            data.DiskFreeSpacePercent = 10 + s % 60;
            data.DiskFreeMB = 20000 + s;
            data.SystemUptime = 86400.0 * (1 + s % 40);
            data.AvgTcpRtt = 20 + s % 50;
            data.MedianConnectionQualityScore = 60 + s % 40;
            TWTSServerSnapshot snapshot;
            snapshot.Sequence = uint64_t(s) + 1;
            snapshot.Status = TRetrieveStatus::rsAllSucceeded;
            snapshot.ServerData = data;
            server->ApplyUpdateData(snapshot);
            server->SetUpdateStatus(TRetrieveStatus::rsAllSucceeded);
            TWTSUserMap users;
            for (int u = 0; u < SessionsPerServer; ++u)
            {
                TWTSUserData d;
                d.SessionId = uint32_t(u + 1);
                // As many users as sessions up to 100,000, as bench/measure-start-exit's farm has them.
                d.UserName = QStringLiteral("user%1").arg((s * SessionsPerServer + u) % 100000);
                d.DomainName = QStringLiteral("HALDEN");
                d.State = u % 7 == 0 ? 4 : 0;
                d.LastInputTime = now - (u % 90) / 1440.0;
                d.LogonTime = now - (u % 300) / 1440.0;
                d.DisconnectTime = d.State == 4 ? now - 0.01 : 0;
                d.ClientAddress = QStringLiteral("10.%1.%2.%3").arg(s % 200).arg(u % 250).arg(u % 3);
                d.CPUUsage = u % 13;
                d.MemoryUsagePercent = u % 9;
                d.CountProcesses = 2;
                d.ConnectionQualityScore = 30 + u % 70;
                d.TcpRtt = 10 + u % 100;
                d.TcpBandwidth = 100000 + u * 1000;
                d.FrameQuality = 50 + u % 50;
                d.OutputFps = 10 + u % 20;
                d.SessionFlags = u % 5 == 0 ? 0 : 1;
                users[d.SessionId] = d;
            }
            server->UserList()->UpdateListFromData(&users);
            TWTSProcessMap processes;
            for (int p = 0; p < ProcessesPerServer; ++p)
            {
                TWTSProcessData d;
                d.ProcessId = uint32_t(4 * p + 8);
                d.SessionId = uint32_t(p % SessionsPerServer + 1);
                d.ProcessName = QString::fromLatin1(images[p % 10]);
                d.UserSidString = QStringLiteral("S-1-5-21-100-200-300-%1").arg(1000 + (s * 7 + p) % 20000);
                d.NumberOfThreads = uint32_t(10 + p % 40);
                d.HandleCount = uint32_t(200 + p * 3);
                d.CPUUsage = (p % 17) * 0.3;
                d.MemoryUsage = uint64_t(50 + p) << 20;
                d.MemoryUsagePercent = double(d.MemoryUsage) * 100 / double(data.MemoryTotal);
                d.UserTime = 1000 + p;
                d.KernelTime = 300 + p;
                processes[d.ProcessId] = d;
            }
            server->ProcessList()->UpdateListFromData(&processes);
        }
        lists = std::move(farm);
    }
    return *lists;
}

struct TCaseLess
{
    bool operator()(const QString& a, const QString& b) const { return a.compare(b, Qt::CaseInsensitive) < 0; }
};

// The distinct texts as a sorted list compared without regard to case builds them: a new set each pass,
// a copy (and for two of the sets a newly joined text) per entity.
int NaiveDistinctPass(const TWTServerList& servers)
{
    std::set<QString, TCaseLess> users, images, addresses, sessions, sids;
    for (const auto& server : servers.Items())
    {
        const QString name = server->ServerName();
        for (const auto& user : server->UserList()->Items())
        {
            const TWTSUserData& d = user->Data();
            users.insert(JoinDomainUser(d.DomainName, d.UserName));
            if (!d.ClientAddress.isEmpty())
                addresses.insert(d.ClientAddress);
        }
        for (const auto& process : server->ProcessList()->Items())
        {
            const TWTSProcessData& d = process->Data();
            images.insert(d.ProcessName);
            sessions.insert(name + u':' + QString::number(d.SessionId));
            if (!d.UserSidString.isEmpty())
                sids.insert(d.UserSidString);
        }
    }
    return int(users.size() + images.size() + addresses.size() + sessions.size() + sids.size());
}

void KPICounters(benchmark::State& state, const TWTSKPIAdapter& adapter)
{
    const TWTSKPISample& sample = adapter.Samples().back();
    state.counters["sessions"] = sample.SessionsTotal;
    state.counters["processes"] = sample.Processes;
    state.counters["users"] = sample.UniqueUsers;
}
} // namespace BenchKPISampling

using namespace BenchKPISampling;

// range(0): servers.
static void BM_KPISamplePass(benchmark::State& state)
{
    TWTSLiveLists& farm = Farm(int(state.range(0)));
    TWTSKPIAdapter adapter(5);
    adapter.Sample(farm.Servers(), true);
    for (auto _ : state)
        adapter.Sample(farm.Servers(), false);
    KPICounters(state, adapter);
}
BENCHMARK(BM_KPISamplePass)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

static void BM_KPISampleFullPass(benchmark::State& state)
{
    TWTSLiveLists& farm = Farm(int(state.range(0)));
    TWTSKPIAdapter adapter(5);
    adapter.Sample(farm.Servers(), true);
    for (auto _ : state)
    {
        adapter.ForgetParts();
        adapter.Sample(farm.Servers(), false);
    }
    KPICounters(state, adapter);
}
BENCHMARK(BM_KPISampleFullPass)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

namespace BenchKPISampling
{
// A refresh of a server as the farm's refreshes change it: a session's and a process's figures move, so both of
// its lists take a new revision.
void RefreshServer(TWTServer& server, int round)
{
    TWTSUserMap users;
    for (const auto& user : server.UserList()->Items())
        users[user->Data().SessionId] = user->Data();
    users.begin()->second.CPUUsage = round;
    server.UserList()->UpdateListFromData(&users);
    TWTSProcessMap processes;
    for (const auto& process : server.ProcessList()->Items())
        processes[process->Data().ProcessId] = process->Data();
    processes.begin()->second.CPUUsage = round;
    server.ProcessList()->UpdateListFromData(&processes);
}
} // namespace BenchKPISampling

// range(0): servers; range(1): servers refreshed between two folds.
static void BM_KPIRefreshParts(benchmark::State& state)
{
    TWTSLiveLists& farm = Farm(int(state.range(0)));
    TWTSKPIAdapter adapter(5);
    adapter.Sample(farm.Servers(), true);
    const auto& servers = farm.Servers()->Items();
    const size_t changed = size_t(state.range(1));
    size_t next = 0;
    // Counted on over the benchmark's runs, so that each refresh gives its servers figures they did not have.
    static int round = 0;
    const int64_t folded = adapter.ListsFolded();
    for (auto _ : state)
    {
        state.PauseTiming();
        ++round;
        for (size_t i = 0; i < changed; ++i, next = (next + 1) % servers.size())
            RefreshServer(*servers[next], round);
        state.ResumeTiming();
        adapter.RefreshParts(farm.Servers());
    }
    state.counters["changed"] = double(changed);
    state.counters["lists_folded"] = double(adapter.ListsFolded() - folded) / double(state.iterations());
}
BENCHMARK(BM_KPIRefreshParts)
    ->Args({1000, 100})
    ->Args({1000, 10})
    ->Args({1000, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

static void BM_KPINaiveDistinctSets(benchmark::State& state)
{
    TWTSLiveLists& farm = Farm(500);
    int distinct = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(distinct = NaiveDistinctPass(*farm.Servers()));
    state.counters["distinct"] = distinct;
}
BENCHMARK(BM_KPINaiveDistinctSets)->Unit(benchmark::kMillisecond)->MinTime(2.0);
