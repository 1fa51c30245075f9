// One collector refresh of a farm server (range(0) user sessions, range(1) processes) against its
// baseline: the platform calls that refresh makes, replayed alone. The calls are recorded from the
// real collector, so the baseline follows whatever the collector calls. "ratio" is the collector's
// own work (the refresh less its platform calls) over the platform calls, on the thread's CPU clock.
#include <benchmark/benchmark.h>

#include "Common.DateTime.h"
#include "Common.PlatformClock.h"
#include "Platform.PerfCounters.h"
#include "Platform.Security.h"
#include "WTS.Server.DataUpdate.h"
#include "sim/Sim.Farm.h"
#include "sim/Sim.Providers.h"

#include <chrono>
#include <ctime>
#include <iterator>
#include <thread>

namespace BenchWTSCollector
{
// Counters as the counter group would report them, so the CPU shares are computed too.
class TCollector : public TWTSDataUpdate
{
public:
    using TWTSDataUpdate::TWTSDataUpdate;
    // The per-session counters are read once the set-up has added them.
    bool CounterSetupDone() { return TWTSDataUpdate::CountersInitialized(); }

protected:
    // CounterSetupDone() names the base class in its call, which bypasses this override; a plain
    // virtual call would report true at once and end the wait in TBenchFarm before the real set-up
    // had finished.
    bool CountersInitialized() override { return true; }
    bool CollectCounterGroup() override
    {
        // The fixed values are assigned after the reset, so they are what the refresh works with
        // whatever the reset leaves behind.
        ResetCounterValues();
        FWTSServerData.CountersValid = true;
        FWTSServerData.CPUUsage = 35;
        // 256 GiB, or 274877906944 bytes, the same figure TBenchFarm gives the simulated server.
        // The ull suffix is needed because the shifted value does not fit a 32-bit int.
        FWTSServerData.MemoryTotal = 256ull << 30;
        return true;
    }
};

// One platform call as the collector made it.
struct TFarmCall
{
    // A kind needs both an Add() in a logging facet and a case in ReplayCalls(). The switch there
    // has no default, so a kind without a case would be skipped silently and its cost would count
    // as the collector's own work in "ratio".
    enum class TKind
    {
        EnumerateSessions,
        QuerySessionInfoEx,
        QueryClientInfo,
        EnumerateProcesses,
        LookupAccountSid,
        CollectQueryData,
        GetFormattedCounterValue,
        GetFormattedCounterArray
    };
    // The facets fill this struct by position in a braced list, so the order of the fields is part
    // of how they are used; trailing fields left out of the list keep their defaults.
    TKind Kind;
    uint32_t Id = 0; // the session id; the capacity of the names for a look-up; the format of a counter read
    std::vector<uint8_t> Sid;
    uint64_t Handle = 0; // the query or counter
    // The size the caller passed in, not the one the call gave back.
    uint32_t BufferSize = 0;
    // Tells a read that fetches the items from one made with a null item pointer, which the replay
    // repeats as such.
    bool WithItems = false;
};

// The calls of the benchmark's own thread while Recording is set (the counter set-up runs elsewhere).
class TCallLog
{
public:
    bool Recording = false;
    std::vector<TFarmCall> Calls;

    void Add(TFarmCall call)
    {
        // Dropping calls from other threads also means that one thread alone appends to Calls, so
        // the vector needs no lock.
        if (Recording && std::this_thread::get_id() == FThread)
            Calls.push_back(std::move(call));
    }

private:
    // Taken when the log is constructed, so the log must be created on the thread that later runs
    // the recorded refresh. As a member of TBenchFarm it gets the thread of the benchmark
    // function.
    std::thread::id FThread = std::this_thread::get_id();
};

// A facet that hands every call on to the installed one, logging the calls a refresh's cost is made of.
template <class IFacet> class TLoggingFacet : public IFacet
{
public:
    // The wrapped facet is kept alive by shared ownership, but the log is held by reference: it
    // has to outlive every use of the facet. TBenchFarm ensures this by putting the previous
    // facets back in its destructor, before its members go.
    TLoggingFacet(std::shared_ptr<IFacet> inner, TCallLog& log) : FInner(std::move(inner)), FLog(log) {}

protected:
    std::shared_ptr<IFacet> FInner;
    TCallLog& FLog;
};

// Session and process enumeration and the two per-session queries with an Add() are logged; the
// rest is passed on unrecorded. If a refresh came to use one of the unrecorded calls, the replay
// would miss it and "ratio" would charge its time to the collector.
class TLoggingWtsApi : public TLoggingFacet<platform::IWtsApi>
{
public:
    using TLoggingFacet::TLoggingFacet;

    platform::WtsHandle OpenServer(const std::u16string& serverName) override { return FInner->OpenServer(serverName); }
    void CloseServer(platform::WtsHandle server) override { FInner->CloseServer(server); }
    bool EnumerateSessionsEx(platform::WtsHandle server, std::vector<platform::WtsSessionInfo1>& sessions) override
    {
        // The server handle is not recorded, because the replay uses a handle of its own.
        FLog.Add({TFarmCall::TKind::EnumerateSessions, 0, {}});
        return FInner->EnumerateSessionsEx(server, sessions);
    }
    bool QuerySessionInfo(platform::WtsHandle server, uint32_t sessionId, platform::WtsInfo& info) override
    {
        return FInner->QuerySessionInfo(server, sessionId, info);
    }
    bool QuerySessionInfoEx(platform::WtsHandle server, uint32_t sessionId, platform::WtsInfoExLevel1& info) override
    {
        FLog.Add({TFarmCall::TKind::QuerySessionInfoEx, sessionId, {}});
        return FInner->QuerySessionInfoEx(server, sessionId, info);
    }
    bool QueryClientInfo(platform::WtsHandle server, uint32_t sessionId, platform::WtsClientInfo& info) override
    {
        FLog.Add({TFarmCall::TKind::QueryClientInfo, sessionId, {}});
        return FInner->QueryClientInfo(server, sessionId, info);
    }
    bool EnumerateProcessesEx(platform::WtsHandle server, uint32_t sessionId,
                              std::vector<platform::WtsProcessInfoEx>& processes) override
    {
        FLog.Add({TFarmCall::TKind::EnumerateProcesses, sessionId, {}});
        return FInner->EnumerateProcessesEx(server, sessionId, processes);
    }
    bool DisconnectSession(platform::WtsHandle server, uint32_t sessionId, bool wait) override
    {
        return FInner->DisconnectSession(server, sessionId, wait);
    }
    bool LogoffSession(platform::WtsHandle server, uint32_t sessionId, bool wait) override
    {
        return FInner->LogoffSession(server, sessionId, wait);
    }
    bool SendMessage(platform::WtsHandle server, uint32_t sessionId, const std::u16string& title,
                     const std::u16string& text, uint32_t style, uint32_t timeoutSeconds, uint32_t& response,
                     bool wait) override
    {
        return FInner->SendMessage(server, sessionId, title, text, style, timeoutSeconds, response, wait);
    }
    bool ShutdownSystem(platform::WtsHandle server, uint32_t flag) override
    {
        return FInner->ShutdownSystem(server, flag);
    }
    bool TerminateProcess(platform::WtsHandle server, uint32_t processId, uint32_t exitCode) override
    {
        return FInner->TerminateProcess(server, processId, exitCode);
    }
};

class TLoggingSecurityApi : public TLoggingFacet<platform::ISecurityApi>
{
public:
    using TLoggingFacet::TLoggingFacet;

    bool LookupAccountSid(const std::vector<uint8_t>& sid, size_t nameCapacity, size_t domainCapacity,
                          std::u16string& name, std::u16string& domain, platform::SidNameUse& use) override
    {
        // One capacity is stored, and the replay passes it for both the name and the domain. That
        // repeats the call exactly as long as the caller gives the two the same capacity.
        FLog.Add({TFarmCall::TKind::LookupAccountSid, uint32_t(nameCapacity), sid});
        return FInner->LookupAccountSid(sid, nameCapacity, domainCapacity, name, domain, use);
    }
    uint32_t GetCurrentProcessId() override { return FInner->GetCurrentProcessId(); }
    bool ProcessIdToSessionId(uint32_t processId, uint32_t& sessionId) override
    {
        return FInner->ProcessIdToSessionId(processId, sessionId);
    }
    bool EnablePrivilege(const std::u16string& privilegeName, bool enable) override
    {
        return FInner->EnablePrivilege(privilegeName, enable);
    }
};

class TLoggingPerfCounters : public TLoggingFacet<platform::IPerfCounters>
{
public:
    using TLoggingFacet::TLoggingFacet;

    platform::PdhStatus ConnectMachine(const std::u16string& machine) override
    {
        return FInner->ConnectMachine(machine);
    }
    platform::PdhStatus OpenQuery(platform::PdhQuery& query) override { return FInner->OpenQuery(query); }
    platform::PdhStatus AddEnglishCounter(platform::PdhQuery query, const std::u16string& path,
                                          platform::PdhCounter& counter) override
    {
        return FInner->AddEnglishCounter(query, path, counter);
    }
    platform::PdhStatus AddCounter(platform::PdhQuery query, const std::u16string& path,
                                   platform::PdhCounter& counter) override
    {
        return FInner->AddCounter(query, path, counter);
    }
    platform::PdhStatus RemoveCounter(platform::PdhCounter counter) override { return FInner->RemoveCounter(counter); }
    platform::PdhStatus CollectQueryData(platform::PdhQuery query) override
    {
        // The replay collects through this very handle, so it relies on the collector being alive
        // and keeping its query open.
        FLog.Add({TFarmCall::TKind::CollectQueryData, 0, {}, query});
        return FInner->CollectQueryData(query);
    }
    platform::PdhStatus GetFormattedCounterValue(platform::PdhCounter counter, uint32_t format,
                                                 platform::PdhFormattedValue& value) override
    {
        FLog.Add({TFarmCall::TKind::GetFormattedCounterValue, format, {}, counter});
        return FInner->GetFormattedCounterValue(counter, format, value);
    }
    platform::PdhStatus GetFormattedCounterArray(platform::PdhCounter counter, uint32_t format, uint32_t& bufferSize,
                                                 uint32_t& itemCount,
                                                 std::vector<platform::PdhFormattedItem>* items) override
    {
        // Logged before the call is handed on, because bufferSize is a reference the call may
        // overwrite; the replay needs the value that went in.
        FLog.Add({TFarmCall::TKind::GetFormattedCounterArray, format, {}, counter, bufferSize, items != nullptr});
        return FInner->GetFormattedCounterArray(counter, format, bufferSize, itemCount, items);
    }
    platform::PdhStatus CloseQuery(platform::PdhQuery query) override { return FInner->CloseQuery(query); }
};

// CPU time of the calling thread alone: sleeping, waiting and the work of other threads do not
// count. Only differences between two readings taken on the same thread mean anything.
int64_t ThreadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // The seconds are widened before the multiplication so that it is done in 64 bits: 2 s and 5
    // ns give 2000000005.
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A farm with one server of the benchmark's size, its facets installed behind the call log, and a
// connected collector whose SID look-ups are cached, as after the first refresh of a live list.
class TBenchFarm
{
public:
    // The order matters: the manual clock comes first, then the farm, then its facets, then the
    // loggers around them, and only then the collector, so that everything the collector calls
    // already goes through the log. Each setter's result is kept for the destructor to put back.
    explicit TBenchFarm(const benchmark::State& state)
    {
        FPreviousClock = SetClock(FClock);
        FPreviousTime = platform::SetTimeSource(std::make_shared<TSharedClockTimeSource>());
        platform::sim::SimServer server;
        server.Name = ServerName;
        server.DomainName = u"HALDEN";
        server.PhysicalMemory = 256ull << 30;
        server.ProcessorCount = 16;
        server.Load = 35;
        server.Dynamic = false;
        // The loop below only removes. With 200 sessions and 400 processes asked for, a population
        // of 1000 would be cut to 400, while one of 300 would stay at 300.
        FFarm->PopulateServer(server, int(state.range(0)), int(state.range(1)));
        // Each user session starts programs of its own: end the newest beyond the process count asked for.
        while (server.Processes.size() > size_t(state.range(1)))
            server.Processes.erase(std::prev(server.Processes.end()));
        // Added only after the trimming, so that the farm is given the server at its final size.
        FFarm->AddServer(server);
        // Has to come before the loggers, since each of them wraps whatever facet is installed at
        // that moment.
        FInstalled = std::make_unique<platform::sim::SimFarmInstallation>(FFarm);
        FPreviousWts = platform::SetWtsApi(std::make_shared<TLoggingWtsApi>(platform::WtsApi(), FLog));
        FPreviousSecurity =
            platform::SetSecurityApi(std::make_shared<TLoggingSecurityApi>(platform::SecurityApi(), FLog));
        FPreviousCounters =
            platform::SetPerfCounters(std::make_shared<TLoggingPerfCounters>(platform::PerfCounters(), FLog));
        Collector = std::make_shared<TCollector>(QString::fromStdU16String(ServerName));
        Collector->RetrieveData(); // connects, fills the SID cache and starts the counter set-up
        // Polls in steps of 10 ms, at most 500 times. Running out of time raises no error: the
        // set-up goes on, and the recording may then lack the reads of the per-session counters.
        for (int waited = 0; !Collector->CounterSetupDone() && waited < 5000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Taken from the installation rather than from platform::WtsApi(), so the replayed calls
        // do not pass through the logging facet.
        FWts = FInstalled->Wts();
        FHandle = FWts->OpenServer(ServerName);
        // Puts the recorded refresh five seconds after the one before it, the same step the
        // benchmark loops take before each measured refresh.
        NextInterval();
        // It is the second refresh that gets recorded; the first also connects and looks up every
        // account, which would inflate the baseline.
        FLog.Recording = true;
        Collector->RetrieveData();
        FLog.Recording = false;
    }
    ~TBenchFarm()
    {
        // The collector goes first, while the facets and the clock it was created with are still
        // installed. The rest is undone in the reverse of the constructor's order, with the handle
        // closed before the farm's installation is released.
        Collector.reset();
        FWts->CloseServer(FHandle);
        platform::SetPerfCounters(FPreviousCounters);
        platform::SetSecurityApi(FPreviousSecurity);
        platform::SetWtsApi(FPreviousWts);
        FInstalled.reset();
        platform::SetTimeSource(FPreviousTime);
        SetClock(FPreviousClock);
    }

    // Five seconds on; the farm's own work for them stays outside any measurement.
    void NextInterval()
    {
        FClock->Advance(5000);
        // The returned server is not used; the call is made so that the farm catches up with the
        // new time here and not inside the next timed call.
        FFarm->Server(ServerName);
    }

    // The platform calls of one refresh, made again with the same arguments; the results are dropped.
    void ReplayCalls()
    {
        // This is still the logging facet, but Recording is off by now, so nothing is appended.
        // That is essential: the loop below walks FLog.Calls, and a push_back during it could
        // invalidate its iterators.
        auto security = platform::SecurityApi();
        auto counters = FInstalled->Counters();
        // The result objects live outside the loop so that repeated calls can reuse them instead
        // of constructing new ones each time.
        platform::PdhFormattedValue value;
        std::vector<platform::PdhFormattedItem> items;
        std::vector<platform::WtsSessionInfo1> sessions;
        platform::WtsInfoExLevel1 sessionInfo;
        platform::WtsClientInfo clientInfo;
        std::vector<platform::WtsProcessInfoEx> processes;
        std::u16string name, domain;
        platform::SidNameUse use{};
        for (const TFarmCall& call : FLog.Calls)
            switch (call.Kind)
            {
            case TFarmCall::TKind::EnumerateSessions:
                FWts->EnumerateSessionsEx(FHandle, sessions);
                break;
            case TFarmCall::TKind::QuerySessionInfoEx:
                FWts->QuerySessionInfoEx(FHandle, call.Id, sessionInfo);
                break;
            case TFarmCall::TKind::QueryClientInfo:
                FWts->QueryClientInfo(FHandle, call.Id, clientInfo);
                break;
            case TFarmCall::TKind::EnumerateProcesses:
                FWts->EnumerateProcessesEx(FHandle, call.Id, processes);
                break;
            case TFarmCall::TKind::LookupAccountSid:
                security->LookupAccountSid(call.Sid, call.Id, call.Id, name, domain, use);
                break;
            case TFarmCall::TKind::CollectQueryData:
                counters->CollectQueryData(call.Handle);
                break;
            case TFarmCall::TKind::GetFormattedCounterValue:
                counters->GetFormattedCounterValue(call.Handle, call.Id, value);
                break;
            case TFarmCall::TKind::GetFormattedCounterArray:
            {
                // A copy, because the call takes the size by reference and may change it; every
                // replay has to start from the recorded size.
                uint32_t size = call.BufferSize;
                uint32_t count = 0;
                counters->GetFormattedCounterArray(call.Handle, call.Id, size, count,
                                                   call.WithItems ? &items : nullptr);
                break;
            }
            }
        // Makes the buffer's address count as used, so the optimizer cannot treat the result as
        // dead.
        benchmark::DoNotOptimize(processes.data());
    }

    // Fixed once the constructor has ended, as recording happens only there: it is the number of
    // calls in one refresh, not a running total.
    size_t CallCount() const { return FLog.Calls.size(); }

    std::shared_ptr<TCollector> Collector;

private:
    // Names the server in the farm, in the collector and in the replay's own connection; all three
    // must agree to reach the same server.
    static constexpr char16_t ServerName[] = u"BENCH-RDSH01";
    // Created by its initializer, so it exists before the constructor's body installs it.
    // NextInterval() is what moves it on.
    std::shared_ptr<TManualClock> FClock = std::make_shared<TManualClock>();
    std::shared_ptr<IClock> FPreviousClock;
    std::shared_ptr<platform::ITimeSource> FPreviousTime;
    std::shared_ptr<platform::sim::SimFarm> FFarm = std::make_shared<platform::sim::SimFarm>(99);
    std::unique_ptr<platform::sim::SimFarmInstallation> FInstalled;
    std::shared_ptr<platform::IWtsApi> FPreviousWts;
    std::shared_ptr<platform::ISecurityApi> FPreviousSecurity;
    std::shared_ptr<platform::IPerfCounters> FPreviousCounters;
    std::shared_ptr<platform::sim::SimWtsApi> FWts;
    // The replay's own connection, separate from the collector's, and closed by the destructor.
    platform::WtsHandle FHandle = platform::WtsNotConnected;
    TCallLog FLog;
};

// Times the recorded calls alone, with the farm's catching-up kept out by the paused timer. Its
// result is the platform's share of what BM_CollectorRefresh reports for the same arguments.
void BM_FarmCalls(benchmark::State& state)
{
    TBenchFarm farm(state);
    for (auto _ : state)
    {
        state.PauseTiming();
        farm.NextInterval();
        state.ResumeTiming();
        farm.ReplayCalls();
    }
    state.counters["calls"] = double(farm.CallCount());
}

// Measures twice over: the library's timer covers the refresh alone, while the thread's CPU clock
// sums refreshes and replays separately for "ratio". Replaying inside the same iteration also
// keeps both on the same farm state.
void BM_CollectorRefresh(benchmark::State& state)
{
    TBenchFarm farm(state);
    int64_t refreshNs = 0;
    int64_t callsNs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        farm.NextInterval();
        state.ResumeTiming();
        const int64_t start = ThreadCpuNanoseconds();
        benchmark::DoNotOptimize(farm.Collector->RetrieveData());
        // One reading serves as the end of the refresh and the start of the replay.
        const int64_t refreshed = ThreadCpuNanoseconds();
        state.PauseTiming();
        // The same calls alone, right after, so that both see the same machine load.
        farm.ReplayCalls();
        callsNs += ThreadCpuNanoseconds() - refreshed;
        refreshNs += refreshed - start;
        state.ResumeTiming();
    }
    // The sizes the collector really ended up with, which show whether the farm matched the
    // arguments.
    state.counters["processes"] = double(farm.Collector->GetProcesses().size());
    state.counters["sessions"] = double(farm.Collector->Sessions().size());
    // With 30 ms of refreshes and 20 ms of replayed calls this gives 0.5. It can turn negative
    // when the replay happens to cost more than the refresh, and a zero baseline yields 0 instead
    // of a division by zero.
    state.counters["ratio"] = callsNs > 0 ? double(refreshNs - callsNs) / double(callsNs) : 0.0;
}
} // namespace BenchWTSCollector

// The pairs stress different sides: 50 sessions with 2000 processes is 40 processes per session,
// 200 with 400 is 2.
BENCHMARK(BenchWTSCollector::BM_FarmCalls)
    ->Args({50, 2000})
    ->Args({200, 400})
    ->ArgNames({"sessions", "processes"})
    ->Unit(benchmark::kMillisecond);
// Keep these arguments equal to those of BM_FarmCalls, or the two results can no longer be set
// side by side.
BENCHMARK(BenchWTSCollector::BM_CollectorRefresh)
    ->Args({50, 2000})
    ->Args({200, 400})
    ->ArgNames({"sessions", "processes"})
    ->Unit(benchmark::kMillisecond);
