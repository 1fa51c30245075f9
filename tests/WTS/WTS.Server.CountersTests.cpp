/*
 * Runs the server collector's counter group against a simulated farm: performance counters,
 * physical memory, and the background set-up that prepares both. The fixture installs a manual
 * clock and the farm's providers, so time moves when a test steps it and calls fail or hang when a
 * test injects a fault. A refresh starts the set-up on another thread, waits a limited time for it
 * and then reads the counters, which is why many tests wait for the set-up to end before they go
 * on. Two special clocks make those waits measurable without depending on the speed of the
 * machine. The last tests check the decoding of memory resource lists and the counter texts
 * without any farm.
 */
#include <gtest/gtest.h>

#include "Common.DateTime.h"
#include "Common.PlatformClock.h"
#include "Common.SidCache.h"
#include "PDH.Constants.h"
#include "Platform.Errors.h"
#include "Platform.PerfCounters.h"
#include "Platform.Wmi.h"
#include "Serializers.FarmFile.h"
#include "TestSupport.h"
#include "TestThreads.h"
#include "WTS.Server.DataUpdate.h"
#include "WTS/WTSBackgroundSetups.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"
#include "sim/Sim.Registry.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace platform;
using namespace platform::sim;

namespace
{
// The expected numbers below are worked out from these values, so a change here has to be followed
// there. RDS-PERF sets its figures explicitly, RDS-MEM has no Processor object and therefore gets
// no counters, and RDS-HANG is left plain for the tests that block a call or take objects away.
const char* const CountersFarm = R"({
  "seed": 5,
  "servers": [
    { "name": "RDS-PERF", "domain": "HALDEN", "dynamic": false, "memoryMB": 32768, "uptimeHours": 72,
      "perf": { "diskSizeMB": 100000, "diskFreeMB": 25000, "diskReadBytesPerSec": 1000, "diskWriteBytesPerSec": 2000,
                "diskBusyPercent": 12, "diskQueueLength": 0.5, "pagefileUsagePercent": 9,
                "adapters": [ { "name": "Ethernet 1", "receivedPerSec": 100, "sentPerSec": 1000 },
                              { "name": "Ethernet 2", "receivedPerSec": 50, "sentPerSec": 500 },
                              { "name": "Teredo Tunneling Pseudo-Interface", "receivedPerSec": 7, "sentPerSec": 7, "valid": false } ] },
      "sessions": [
        { "id": 2, "user": "akeller", "station": "RDP-Tcp#5",
          "counters": { "tcpRtt": 12, "tcpBandwidth": 8000, "outputFps": 24, "inputFps": 11, "frameQuality": 90,
                        "receivedRate": 3000, "sentRate": 40000, "lossRate": 1, "retransmissionRate": 0.5, "fecRate": 0.25,
                        "framesSkippedClient": 0.1, "framesSkippedNetwork": 0.2, "framesSkippedServer": 0.3, "avgEncodingTime": 4 } },
        { "id": 3, "user": "bnowak", "station": "RDP-Tcp#9",
          "counters": { "tcpRtt": 30, "tcpBandwidth": 1600, "frameQuality": 70, "receivedRate": 1000, "sentRate": 10000,
                        "lossRate": 0, "retransmissionRate": 0, "framesSkippedNetwork": 0 } }
      ] },
    { "name": "RDS-MEM", "dynamic": false, "memoryMB": 49152, "users": 1,
      "perf": { "missingObjects": ["Processor"] } },
    { "name": "RDS-HANG", "dynamic": false, "users": 1 }
  ] })";

// The 64-bit type matters: 49152 times this is 48 GiB, which would overflow 32 bits.
constexpr uint64_t CountersMiB = 1024ull * 1024;
// WaitForBlockedCall takes a plain number of milliseconds, so the shared limit is converted once
// here.
constexpr auto BackgroundWaitMs =
    uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(TestSupport::BackgroundWaitLimit).count());

// A manual clock that moves 20 ms at every read while armed: whoever polls it sees time pass one
// step per poll, however late the machine wakes them.
class TPollSteppedClock : public TManualClock
{
public:
    using TManualClock::TManualClock;
    // Polling moves the time itself: after 100 armed reads the clock has gone 2,000 ms further,
    // whether the polling thread woke on time or late.
    uint64_t TickCount() const override
    {
        // TickCount is const in the interface while Advance changes the clock, hence the cast. The
        // step comes before the read, so the tick returned already contains it.
        if (Armed.load())
            const_cast<TPollSteppedClock*>(this)->Advance(20);
        return TManualClock::TickCount();
    }
    // Atomic because the test thread switches it while another thread may be polling the clock.
    std::atomic<bool> Armed{false};
};

// A manual clock that counts how often one watched thread read it since the last Step, so that a test can wait
// until that thread has seen a step of the clock (once, or again and again as a wait loop polls it).
class TWatchedClock : public TManualClock
{
public:
    using TManualClock::TManualClock;
    // Gives the manual clock's tick unchanged and notes on the side whether the watched thread has
    // seen the latest step.
    uint64_t TickCount() const override
    {
        // The tick is taken before the lock, so a Step may come in between. Such a reader still
        // carries the old tick, and the comparison with FStepTick below keeps it from counting as
        // having seen the new one.
        const uint64_t tick = TManualClock::TickCount();
        {
            std::lock_guard guard(FReadLock);
            // Reads by other threads, such as the test's own or the set-up's, must not count, or
            // WaitForReads could return before the refresh has looked at the clock.
            if (std::this_thread::get_id() != FWatched || tick < FStepTick)
                return tick;
            ++FReads;
        }
        // Notified after the lock is released, so that the woken waiter does not run straight into
        // a mutex that is still held.
        FRead.notify_all();
        return tick;
    }
    // Until this is called FWatched is the default thread id, which belongs to no running thread,
    // so no read counts.
    void Watch(std::thread::id thread)
    {
        std::lock_guard guard(FReadLock);
        FWatched = thread;
    }
    // Moves the time and starts a new count under one lock. A watched thread that reads the new
    // tick early has to wait for the lock and is then counted for this step, not wiped out by the
    // reset.
    void Step(int64_t milliseconds)
    {
        std::lock_guard guard(FReadLock);
        Advance(milliseconds);
        // The qualified call avoids the override above, which would lock FReadLock a second time
        // on this thread and deadlock.
        FStepTick = TManualClock::TickCount();
        FReads = 0;
    }
    // True once the watched thread read the clock `count` times since the last Step, waiting at most `limit`.
    bool WaitForReads(int count, std::chrono::milliseconds limit)
    {
        // The predicate is checked before the first wait, so reads made before this call count
        // too. On a timeout the result is the predicate's last value.
        std::unique_lock lock(FReadLock);
        return FRead.wait_for(lock, limit, [&] { return FReads >= count; });
    }

private:
    // The lock, the condition and the counter are mutable because the const TickCount uses them.
    mutable std::mutex FReadLock;
    mutable std::condition_variable FRead;
    std::thread::id FWatched;
    // The highest value means that no step has been made: a lower tick fails the comparison, so
    // nothing counts before the first Step.
    uint64_t FStepTick = UINT64_MAX;
    mutable int FReads = 0;
};

// Gives each test its own farm, manual clock and time source, and puts back the previous ones
// afterwards. Collectors made here are plain TWTSDataUpdate objects, so their set-ups really run
// in the background and have to end before the farm goes away.
class WTSCountersTest : public ::testing::Test
{
protected:
    // The clock and the time source are replaced before the farm is parsed, so everything after
    // that works on manual time. The previous ones are kept for TearDown.
    void SetUp() override
    {
        FPreviousClock = SetClock(FClock);
        FPreviousTime = SetTimeSource(std::make_shared<TSharedClockTimeSource>());
        std::string error;
        FFarm = FarmFile::ParseFarm(CountersFarm, error);
        ASSERT_TRUE(FFarm) << error;
        FInstalled = std::make_unique<SimFarmInstallation>(FFarm);
        // The cache is reached through a global function and outlives the fixture. Emptying it
        // here and in TearDown keeps account names of one test's farm from answering in another
        // test.
        SidCache().Clear();
    }

    // The order counts: blocked calls are released first, then the set-ups are waited for, and
    // after that the providers they use are removed. Waiting before the release would mean waiting
    // for a thread that hangs in a blocked call.
    void TearDown() override
    {
        // No set-up may outlive the test: release what hangs and wait for the rest.
        for (const auto& name : FFarm->ServerNames())
        {
            FFarm->ClearFaults(name);
            FFarm->StopBlocking(name);
        }
        EndBackgroundSetups();
        FInstalled.reset();
        SidCache().Clear();
        SetTimeSource(FPreviousTime);
        SetClock(FPreviousClock);
    }

    // Shared ownership is required here, because the background set-up keeps its own reference to
    // the collector while it runs.
    std::shared_ptr<TWTSDataUpdate> Collector(const char* server)
    {
        return std::make_shared<TWTSDataUpdate>(QString::fromLatin1(server));
    }

    // The set-up goes on with the memory after the counters are up, while the refresh returns. It
    // holds a reference to its collector until it ends: waits until the test's is the only one.
    void WaitForSetupEnd(const std::shared_ptr<TWTSDataUpdate>& collector)
    {
        // Any further copy of the pointer keeps the count above 1. A live TRefresh holds such
        // copies in its functions, so it has to be gone before this is called.
        ASSERT_TRUE(TestSupport::PollUntil([&] { return collector.use_count() == 1; }));
    }

    // A refresh on a thread of the test's own; cancelled and joined before the test returns.
    using TRefresh = TestSupport::TTestThread<TRetrieveStatus>;
    // Both functions capture the pointer by value, so the collector outlives the thread whatever
    // the test does with its own reference. Cancel lets a refresh that still waits for its set-up
    // end before the join.
    static std::unique_ptr<TRefresh> StartRefresh(const std::shared_ptr<TWTSDataUpdate>& collector)
    {
        return std::make_unique<TRefresh>([collector] { return collector->RetrieveData(); },
                                          [collector] { collector->Cancel(); }, "the refresh");
    }

    // Without a call of Watch it counts nothing and serves the other tests as an ordinary manual
    // clock.
    std::shared_ptr<TWatchedClock> FClock = std::make_shared<TWatchedClock>();
    std::shared_ptr<IClock> FPreviousClock;
    std::shared_ptr<ITimeSource> FPreviousTime;
    std::shared_ptr<SimFarm> FFarm;
    std::unique_ptr<SimFarmInstallation> FInstalled;
};

// Two refreshes 5,000 ms apart are needed, because the processor shares of the processes come from
// the difference between two samples. The rest compares each value with the farm's definition.
TEST_F(WTSCountersTest, SecondRefreshHasTheServerAndSessionCounters)
{
    auto collector = Collector("RDS-PERF");
    ASSERT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    // The memory total arrives after the counters. Without this wait the second refresh could
    // still miss it, and the memory checks below would depend on timing.
    WaitForSetupEnd(collector);
    FClock->Advance(5000);
    ASSERT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    const TWTSServerData d = collector->GetWTSServerData();
    const SimServer farm = *FFarm->Server(u"RDS-PERF"); // the clock did not move since the refresh

    EXPECT_TRUE(d.Failures.isEmpty());
    EXPECT_TRUE(d.CountersValid);
    EXPECT_TRUE(d.ProcessCPUValid);
    EXPECT_DOUBLE_EQ(d.CPUUsage, farm.Load);
    EXPECT_EQ(d.MemoryTotal, 32768 * CountersMiB); // from WMI
    EXPECT_EQ(d.MemoryAvailable, farm.PhysicalMemory - farm.MemoryInUse);
    EXPECT_EQ(d.MemoryUsage, farm.MemoryInUse);
    EXPECT_DOUBLE_EQ(d.MemoryUsagePercent, PercentOf(farm.MemoryInUse, 32768 * CountersMiB));
    EXPECT_TRUE(d.DiskFreeValid);
    // 25,000 MB free of 100,000 MB is 25 percent.
    EXPECT_DOUBLE_EQ(d.DiskFreeSpacePercent, 25.0);
    EXPECT_EQ(d.DiskFreeMB, 25000u);
    EXPECT_DOUBLE_EQ(d.LogicalDiskReadSpeed, 1000.0);
    EXPECT_DOUBLE_EQ(d.LogicalDiskWriteSpeed, 2000.0);
    EXPECT_DOUBLE_EQ(d.DiskBusyPercent, 12.0);
    EXPECT_DOUBLE_EQ(d.DiskQueueLength, 0.5);
    EXPECT_DOUBLE_EQ(d.PagefileUsagePercent, 9.0);
    EXPECT_DOUBLE_EQ(d.NetworkBytesReceivedSpeed, 150.0); // the adapter with invalid data is left out
    // 1000 + 500 from the two valid adapters. The tunneling adapter would make it 1507.
    EXPECT_DOUBLE_EQ(d.NetworkBytesSentSpeed, 1500.0);
    EXPECT_TRUE(d.UptimeValid);
    // 72 hours are 259,200 seconds, and the 5,000 ms the clock was moved add 5, so 259,205 is
    // expected.
    EXPECT_DOUBLE_EQ(d.SystemUptime, 72 * 3600 + 5);

    // "RDP-Tcp#5" is the counter instance "rdp-tcp 5".
    const TWTSSessionData& s = collector->Sessions().at(2);
    EXPECT_DOUBLE_EQ(s.TcpRtt, 12.0);
    // The counter gives kilobits and the record holds bytes per second: 8000 * 1000 / 8 =
    // 1,000,000.
    EXPECT_DOUBLE_EQ(s.TcpBandwidth, 8000.0 * 1000 / 8);
    EXPECT_DOUBLE_EQ(s.OutputFps, 24.0);
    EXPECT_DOUBLE_EQ(s.InputFps, 11.0);
    EXPECT_DOUBLE_EQ(s.FrameQuality, 90.0);
    EXPECT_DOUBLE_EQ(s.RDPReceivedRate, 3000.0);
    EXPECT_DOUBLE_EQ(s.RDPSendRate, 40000.0);
    EXPECT_DOUBLE_EQ(s.LossRate, 1.0);
    EXPECT_DOUBLE_EQ(s.RetransmissionRate, 0.5);
    EXPECT_DOUBLE_EQ(s.FecRate, 0.25);
    EXPECT_DOUBLE_EQ(s.FramesSkippedClient, 0.1);
    EXPECT_DOUBLE_EQ(s.FramesSkippedNetwork, 0.2);
    EXPECT_DOUBLE_EQ(s.FramesSkippedServer, 0.3);
    EXPECT_DOUBLE_EQ(s.AvgEncodingTime, 4.0);
    // The arguments are the session's loss rate, frame quality, retransmission rate and frames
    // skipped by the network, in that order. The expected score is computed by the same function,
    // so this checks which counters are fed into it and not the formula.
    EXPECT_DOUBLE_EQ(s.ConnectionQualityScore, CalcConnectionQualityScore(1, 90, 0.5, 0.2));
    EXPECT_EQ(s.ConnectionQuality, ScoreToConnectionQuality(s.ConnectionQualityScore));
    EXPECT_GT(s.CPUUsage, 0.0); // the session's processor counter

    // Users are found by session id, so 3 is bnowak's session. The record must carry the values of
    // its own session and not those of session 2.
    const TWTSUserData& user = collector->GetUsers().at(3);
    EXPECT_DOUBLE_EQ(user.TcpRtt, 30.0);
    // 1600 * 1000 / 8 = 200,000 bytes per second.
    EXPECT_DOUBLE_EQ(user.TcpBandwidth, 200000.0);
    EXPECT_DOUBLE_EQ(user.ConnectionQualityScore, CalcConnectionQualityScore(0, 70, 0, 0));
    EXPECT_DOUBLE_EQ(collector->GetUsers().at(2).TcpRtt, 12.0);

    // Server totals are sums over the sessions, 3000 + 1000 and 40000 + 10000. The averages are
    // (12 + 30) / 2 = 21 and (90 + 70) / 2 = 80: the console session has no such values and must
    // not count, or the round trip time would come out as 42 / 3 = 14.
    EXPECT_DOUBLE_EQ(d.RDPReceivedRate, 4000.0);
    EXPECT_DOUBLE_EQ(d.RDPSendRate, 50000.0);
    EXPECT_DOUBLE_EQ(d.AvgTcpRtt, 21.0);
    EXPECT_DOUBLE_EQ(d.AvgFrameQuality, 80.0);
}

// Tells the two possible sources of a session's processor use apart by leaving the clock alone
// between the refreshes.
TEST_F(WTSCountersTest, SessionCountersReplaceTheProcessSums)
{
    auto collector = Collector("RDS-PERF");
    EXPECT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    WaitForSetupEnd(collector);
    EXPECT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    const SimServer farm = *FFarm->Server(u"RDS-PERF");
    // The clock stood still, so the processes used no CPU time since the previous refresh: a
    // session's processor use can only come from its "Terminal Services Session" counter. The
    // console session (no "#" in its name) gets those values too, but no RemoteFX values.
    EXPECT_FALSE(collector->GetWTSServerData().ProcessCPUValid);
    // Session 1 is the console; 2 and 3 are the remote sessions of the farm definition.
    for (uint32_t id : {1u, 2u, 3u})
    {
        uint64_t memory = 0;
        uint32_t handles = 0, threads = 0;
        // The reference values are summed from the farm's own processes, so the test does not rely
        // on fixed sizes.
        for (const auto& [pid, p] : farm.Processes)
            if (p.SessionId == id)
                memory += p.WorkingSetSize, handles += p.HandleCount, threads += p.NumberOfThreads;
        const TWTSSessionData& s = collector->Sessions().at(id);
        // Guards the comparison below, which would also hold if both sides were 0.
        EXPECT_GT(memory, 0u);
        EXPECT_EQ(s.MemoryUsage, memory) << id;
        EXPECT_EQ(s.HandleCount, handles) << id;
        EXPECT_EQ(s.ThreadCount, threads) << id;
        EXPECT_GT(s.CPUUsage, 0.0) << id;
        EXPECT_DOUBLE_EQ(s.MemoryUsagePercent, PercentOf(memory, 32768 * CountersMiB)) << id;
    }
    EXPECT_EQ(collector->Sessions().at(1).TcpRtt, 0.0);
    EXPECT_EQ(collector->GetUsers().at(2).CPUUsage, collector->Sessions().at(2).CPUUsage);
}

// Checks both sides of the limit: still waiting at 2,980 ms and finished at 3,000 ms, with the
// clock moved by hand.
TEST_F(WTSCountersTest, HangingCounterServiceIsWaitedForAtMost3000Ms)
{
    // The true makes the call block instead of returning, and the last 1 limits the fault to a
    // single call, so a later connect goes through.
    FFarm->InjectFault(u"RDS-HANG", {SimCall::PdhConnectMachine, 0, 0, true, 1});
    auto collector = Collector("RDS-HANG");
    // Debug level is needed because the line waited for below is a debug line. The capture has to
    // exist before the refresh starts, or that line could be written unseen.
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    const auto refresh = StartRefresh(collector);
    // From here on just the refresh thread's reads count. The set-up thread stays out of the count
    // even if it reads the same clock.
    FClock->Watch(refresh->Id());
    // The clock stands still until the refresh is in its wait, so the 3,000 ms run from the tick it began at.
    ASSERT_TRUE(log.WaitForLine(
        QStringLiteral("DEBUG WTSDataUpdate [RDS-HANG] Group 3: waiting up to 3000 ms for the PDH set-up"),
        TestSupport::BackgroundWaitLimit));
    // At 2,980 ms the wait goes on: the refresh reads the clock again and again.
    FClock->Step(2980);
    // Several reads are asked for because a single one could be the read that ends the wait. Three
    // after the same step show a loop that is still polling.
    ASSERT_TRUE(FClock->WaitForReads(3, TestSupport::BackgroundWaitLimit)) << "the wait ended before 3000 ms";
    EXPECT_FALSE(refresh->Ended()) << "the wait ended before 3000 ms";
    // 2,980 + 20 makes exactly 3,000 ms, so the limit itself already ends the wait.
    FClock->Step(20);
    ASSERT_TRUE(refresh->Wait()) << "still waiting at 3000 ms";
    ASSERT_EQ(refresh->Result(), TRetrieveStatus::rsAllSucceeded); // counters not ready yet are no failure
    TWTSServerData d = collector->GetWTSServerData();
    EXPECT_TRUE(d.Failures.isEmpty());
    EXPECT_FALSE(d.CountersValid);
    EXPECT_EQ(d.CPUUsage, 0.0);

    // Once the service answers, the next refresh has counters. The set-up may reach the hanging call only now:
    // a release before it is there would leave it hanging, and the next refresh with it.
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"RDS-HANG", BackgroundWaitMs));
    FFarm->ReleaseBlocked(u"RDS-HANG");
    // The clock stands still during this refresh, so it cannot end by reaching its time limit but
    // has to get the finished set-up.
    const auto next = StartRefresh(collector);
    ASSERT_TRUE(next->Wait()) << "the refresh after the service answered did not end";
    EXPECT_EQ(next->Result(), TRetrieveStatus::rsAllSucceeded);
    EXPECT_TRUE(collector->GetWTSServerData().CountersValid);
}

// The wait has two ways to end early, a finished set-up and a cancel. Here the set-up hangs and
// the clock stands still, which leaves the cancel as the cause.
TEST_F(WTSCountersTest, CancelEndsTheWaitForTheSetUp)
{
    FFarm->InjectFault(u"RDS-HANG", {SimCall::PdhConnectMachine, 0, 0, true, 1});
    auto collector = Collector("RDS-HANG");
    const auto refresh = StartRefresh(collector);
    // A cancel given before the refresh has begun is dropped. Once the set-up hangs in its call,
    // the refresh is known to be under way.
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"RDS-HANG", 30000));
    collector->Cancel();
    // Compared again after the refresh has ended, to show that no time passed and the 3,000 ms
    // limit played no part.
    const uint64_t before = FClock->TickCount();
    ASSERT_TRUE(refresh->Wait()); // ends although the clock does not move
    EXPECT_EQ(FClock->TickCount(), before);
    EXPECT_TRUE(collector->GetWTSServerData().Failures.contains(TimeoutFailure()));
}

// After a failed set-up the collector repeats the recorded failure until 300,000 ms have passed,
// and only then tries again.
TEST_F(WTSCountersTest, FailedSetUpRecordsTheCounterGroupUntilTheRetry)
{
    // No count is given, so the fault stays in force until ClearFaults. A retry made too early
    // would fail again and write a second error line, which the log check at the end would notice.
    FFarm->InjectFault(u"RDS-PERF", {SimCall::PdhOpenQuery, PDH_ACCESS_DENIED});
    auto collector = Collector("RDS-PERF");
    TestSupport::TLogCapture log(TLogLevel::llDebug);
    // The last member is true for a PDH status, in contrast to the Windows error codes of the
    // other groups.
    const TCollectFailure failed{TCollectGroup::cgCounters, PDH_ACCESS_DENIED, true};

    EXPECT_EQ(collector->RetrieveData(), TRetrieveStatus::rsPartialSuccess);
    EXPECT_EQ(collector->GetWTSServerData().Failures, QList<TCollectFailure>{failed});
    FClock->Advance(200000);
    EXPECT_EQ(collector->RetrieveData(), TRetrieveStatus::rsPartialSuccess);
    // 200,000 + 99,999 = 299,999 ms since the failure, one millisecond short of the retry.
    FClock->Advance(99999);
    EXPECT_EQ(collector->RetrieveData(), TRetrieveStatus::rsPartialSuccess);
    EXPECT_EQ(collector->GetWTSServerData().Failures, QList<TCollectFailure>{failed});
    EXPECT_FALSE(collector->GetWTSServerData().CountersValid);
    // The physical memory is known all the same.
    EXPECT_EQ(collector->GetWTSServerData().MemoryTotal, 32768 * CountersMiB);

    FFarm->ClearFaults(u"RDS-PERF");
    FClock->Advance(1); // 300000 ms after the failure
    EXPECT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    EXPECT_TRUE(collector->GetWTSServerData().CountersValid);

    // The set-up writes its lines from its own thread, so it has to end before the captured log is
    // closed and counted.
    WaitForSetupEnd(collector);
    const QStringList lines = log.Finish();
    // Three refreshes reported the failure, but the error and the skipped group are each logged
    // once, so a server without counters does not fill the log at every refresh.
    EXPECT_EQ(lines.count(QStringLiteral("ERROR WTSDataUpdate Couldn't open a PDH query on server RDS-PERF. Error "
                                         "0xC0000BDB: Access denied")),
              1);
    EXPECT_EQ(lines.count(QStringLiteral("DEBUG WTSDataUpdate [RDS-PERF] Group 3: skipped (PDH unavailable)")), 1);
    EXPECT_EQ(lines.count(QStringLiteral("INFO WTSDataUpdate Retrying PDH initialization on server RDS-PERF")), 1);
    EXPECT_EQ(lines.count(QStringLiteral("INFO WTSDataUpdate PDH counters initialized on server RDS-PERF")), 1);
}

// Covers two ways of coping with a missing counter: another call for the processor counter, and
// leaving out whole objects that are not needed.
TEST_F(WTSCountersTest, ProcessorCounterFallsBackToTheLocalizedCall)
{
    // The count of 1 makes just the first call fail. The counters come up nevertheless, so the
    // collector must have added that counter in another way.
    FFarm->InjectFault(u"RDS-PERF", {SimCall::PdhAddEnglishCounter, PDH_CSTATUS_NO_COUNTER, 0, false, 1});
    auto collector = Collector("RDS-PERF");
    EXPECT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    EXPECT_TRUE(collector->GetWTSServerData().CountersValid);

    // Missing objects are left out quietly; their values stay 0.
    auto partial = Collector("RDS-HANG");
    // The edit is made before this collector's first refresh, because its set-up decides then
    // which counters exist.
    FFarm->EditServer(u"RDS-HANG",
                      [](SimServer& s)
                      {
                          s.Perf.MissingObjects = {u"RemoteFX Network", u"LogicalDisk"};
                          s.Perf.Adapters = {{u"Teredo Tunneling Pseudo-Interface", 5, 5, false}};
                      });
    EXPECT_EQ(partial->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    const TWTSServerData d = partial->GetWTSServerData();
    EXPECT_TRUE(d.CountersValid);
    EXPECT_FALSE(d.DiskFreeValid);
    EXPECT_EQ(d.DiskFreeMB, 0u);
    // Shows that the remaining counters were read and that the zeros around it come from the
    // missing objects, not from a collection that did nothing.
    EXPECT_GT(d.PagefileUsagePercent, 0.0);
    EXPECT_EQ(d.NetworkBytesReceivedSpeed, 0.0); // no adapter with valid data
}

// Follows the query handle through its life: opened by the set-up, kept over a failed collection,
// closed by Disconnect and again by the end of the collector.
TEST_F(WTSCountersTest, CollectionFailureAndDisconnect)
{
    auto collector = Collector("RDS-PERF");
    ASSERT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    WaitForSetupEnd(collector); // Disconnect leaves the counters to a set-up still running
    EXPECT_EQ(FInstalled->Counters()->OpenQueryCount(), 1u);
    // This fixes the number of counters the set-up adds for this server. Adding or dropping one in
    // the collector has to change the number here.
    EXPECT_EQ(FInstalled->Counters()->CounterCount(), 30u);

    // One failing collection after a good refresh. The values of that earlier refresh must not
    // show through, so the memory total is expected to be 0 again.
    FFarm->InjectFault(u"RDS-PERF", {SimCall::PdhCollect, PDH_NO_COUNTERS, 0, false, 1});
    EXPECT_EQ(collector->RetrieveData(), TRetrieveStatus::rsPartialSuccess);
    const TWTSServerData d = collector->GetWTSServerData();
    EXPECT_EQ(d.Failures, (QList<TCollectFailure>{{TCollectGroup::cgCounters, PDH_NO_COUNTERS, true}}));
    EXPECT_FALSE(d.CountersValid);
    EXPECT_EQ(d.MemoryTotal, 0u);

    collector->Disconnect();
    // Both counts must fall to 0, since a counter left behind would mean that the query was not
    // cleaned up completely.
    EXPECT_EQ(FInstalled->Counters()->OpenQueryCount(), 0u);
    EXPECT_EQ(FInstalled->Counters()->CounterCount(), 0u);
    EXPECT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded); // set up anew
    EXPECT_TRUE(collector->GetWTSServerData().CountersValid);
    EXPECT_EQ(FInstalled->Counters()->OpenQueryCount(), 1u);
    // While the new set-up holds its reference, the reset below would not destroy the collector
    // and the query would stay open.
    WaitForSetupEnd(collector);
    collector.reset();
    EXPECT_EQ(FInstalled->Counters()->OpenQueryCount(), 0u);
}

// WMI is asked first and the registry is the fallback. Each case fails a different step and checks
// the total and the log lines that tell where it came from.
TEST_F(WTSCountersTest, PhysicalMemoryFromWmiOrTheRegistry)
{
    const uint64_t memory = 49152 * CountersMiB;
    struct Case
    {
        const char* Name;
        std::vector<SimFault> Faults;
        // Lets WMI connect and answer without an object. That is no error and gives no warning, so
        // the registry cases use it to reach the fallback with a single warning of their own.
        bool WmiClassMissing;
        // 0 stands for an unknown size, which is the result when both sources fail.
        uint64_t Expected;
        const char* Warning; // expected warning line, or nullptr
    };
    const Case cases[] = {
        {"WMI", {}, false, memory, nullptr},
        {"WMI denied",
         {{SimCall::WmiConnect, E_ACCESSDENIED}},
         false,
         memory,
         "WARNING WTSDataUpdate Couldn't query physical memory on server RDS-MEM: Access is denied."},
        {"WMI query fails",
         {{SimCall::WmiQuery, WBEM_E_FAILED}},
         false,
         memory,
         "WARNING WTSDataUpdate Couldn't query physical memory on server RDS-MEM: Generic failure."},
        {"no WMI object", {}, true, memory, nullptr},
        {"registry denied",
         {{SimCall::RegistryConnect, ERROR_ACCESS_DENIED}},
         true,
         0,
         "WARNING WTSDataUpdate Couldn't read physical memory from the registry on server RDS-MEM: Access is denied."},
        {"registry unreachable",
         {{SimCall::RegistryOpenKey, ERROR_BAD_NETPATH}},
         true,
         0,
         "WARNING WTSDataUpdate Couldn't read physical memory from the registry on server RDS-MEM: The network path "
         "was not found."},
        {"value missing",
         {{SimCall::RegistryQueryValue, ERROR_FILE_NOT_FOUND}},
         true,
         0,
         "WARNING WTSDataUpdate Couldn't read physical memory from the registry on server RDS-MEM: The system cannot "
         "find the file specified."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // All cases share one farm, so the faults and the missing classes of the case before have
        // to be taken back first.
        FFarm->ClearFaults(u"RDS-MEM");
        for (const SimFault& f : c.Faults)
            FFarm->InjectFault(u"RDS-MEM", f);
        FFarm->EditServer(u"RDS-MEM",
                          [&](SimServer& s)
                          {
                              s.MissingWmiClasses.clear();
                              if (c.WmiClassMissing)
                                  s.MissingWmiClasses.push_back(u"Win32_OperatingSystem");
                          });
        // A capture for each case, so that a line written by an earlier case cannot satisfy this
        // one.
        TestSupport::TLogCapture log;
        // The server has no counters, so the set-up is over once the memory is known or not.
        auto collector = Collector("RDS-MEM");
        collector->RetrieveData();
        EXPECT_FALSE(collector->GetWTSServerData().CountersValid);
        EXPECT_EQ(collector->GetWTSServerData().MemoryTotal, c.Expected);
        collector.reset();
        const QStringList lines = log.Finish();
        // Of the cases with a known size, the first gets it from WMI. The others have a fault or a
        // missing class on the WMI side, and their line must name the registry.
        if (c.Expected)
        {
            EXPECT_TRUE(lines.contains(
                QStringLiteral("INFO WTSDataUpdate Physical memory on server RDS-MEM: %1 bytes%2")
                    .arg(memory)
                    .arg(c.WmiClassMissing || !c.Faults.empty() ? QStringLiteral(", read from the registry")
                                                                : QString())))
                << lines.join(u'\n').toStdString();
        }
        if (c.Warning)
        {
            EXPECT_TRUE(lines.contains(QString::fromLatin1(c.Warning))) << lines.join(u'\n').toStdString();
        }
    }
}

// Both sources have to fail at first, because either one alone would give the size.
TEST_F(WTSCountersTest, FailedMemoryQueryIsRetriedAfter300000Ms)
{
    FFarm->InjectFault(u"RDS-MEM", {SimCall::WmiConnect, HResultFromWin32(RPC_S_SERVER_UNAVAILABLE)});
    FFarm->InjectFault(u"RDS-MEM", {SimCall::RegistryConnect, ERROR_BAD_NETPATH});
    auto collector = Collector("RDS-MEM");
    collector->RetrieveData();
    EXPECT_EQ(collector->GetWTSServerData().MemoryTotal, 0u);
    FFarm->ClearFaults(u"RDS-MEM");
    // One millisecond before the retry falls due the size is still unknown, although the faults
    // are already gone.
    FClock->Advance(299999);
    collector->RetrieveData();
    EXPECT_EQ(collector->GetWTSServerData().MemoryTotal, 0u);
    FClock->Advance(1);
    // The counter retry falls due at the same time: that refresh disconnects, which forgets the
    // memory, and the set-up it starts queries the memory again.
    collector->RetrieveData();
    EXPECT_EQ(collector->GetWTSServerData().MemoryTotal, 49152 * CountersMiB);
    // Without counters the memory still gives the percentages.
    const auto& processes = collector->GetProcesses();
    ASSERT_FALSE(processes.empty());
    const auto& p = processes.rbegin()->second;
    EXPECT_DOUBLE_EQ(p.MemoryUsagePercent, PercentOf(p.MemoryUsage, 49152 * CountersMiB));
}

// The shutdown must not hang on a server that does not answer, and giving up must not destroy a
// collector that a running set-up still uses.
TEST_F(WTSCountersTest, ShutdownWaitsAtMost2000MsAndKeepsStuckCollectorsAlive)
{
    FFarm->InjectFault(u"RDS-HANG", {SimCall::PdhConnectMachine, 0, 0, true, 1});
    auto collector = Collector("RDS-HANG");
    {
        // The refresh waits for the set-up until the clock passed its 3,000 ms.
        const auto refresh = StartRefresh(collector);
        const auto until = std::chrono::steady_clock::now() + TestSupport::BackgroundWaitLimit;
        // Each round gives the refresh one real millisecond and moves the clock by 20 ms, so about
        // 150 rounds pass the 3,000 ms. The real time limit ends the loop if the refresh never
        // does.
        while (!refresh->Wait(std::chrono::milliseconds(1)) && std::chrono::steady_clock::now() < until)
            FClock->Advance(20);
        ASSERT_TRUE(refresh->Ended());
    }

    // Started after the refresh on purpose: what that refresh logged about RDS-HANG must not reach
    // the check at the end.
    TestSupport::TLogCapture log;
    // Time moves with the shutdown's own polls, so a slow machine that wakes it late cannot stretch
    // the wait it measures.
    const auto polled = std::make_shared<TPollSteppedClock>(FClock->LocalNow(), FClock->TickCount());
    SetClock(polled);
    // Read before the clock is armed, so that this read does not itself move the time being
    // measured.
    const uint64_t start = polled->TickCount();
    polled->Armed.store(true);
    // The second function releases the hanging call, so that the thread can still be joined if the
    // test stops early.
    TestSupport::TTestThread<bool> shutdown([] { return WaitForBackgroundSetups(); },
                                            [&] { FFarm->ReleaseBlocked(u"RDS-HANG"); }, "the shutdown's wait");
    ASSERT_TRUE(shutdown.Wait());
    polled->Armed.store(false);
    EXPECT_FALSE(shutdown.Result()); // the set-up still hangs
    const uint64_t waited = polled->TickCount() - start;
    EXPECT_GE(waited, 2000u);
    // Time moves in steps of 20 ms at each read, so the margin allows four reads beyond the limit,
    // up to 2,080 ms.
    EXPECT_LT(waited, 2100u);
    // The old clock first catches up with the time that was polled away, so the time does not run
    // backwards when it returns.
    FClock->Advance(int64_t(polled->TickCount() - FClock->TickCount()));
    SetClock(FClock);

    // No set-up starts any more: the counter group fails at once.
    auto late = Collector("RDS-PERF");
    EXPECT_EQ(late->RetrieveData(), TRetrieveStatus::rsPartialSuccess);
    // With an empty list value(0) gives a default entry instead of an invalid access, so a missing
    // failure shows as a failed comparison.
    EXPECT_EQ(late->GetWTSServerData().Failures.value(0).Group, TCollectGroup::cgCounters);

    // Observes the collector without owning it. After the reset below, whatever keeps it alive is
    // not the test.
    std::weak_ptr<TWTSDataUpdate> watched = collector;
    collector.reset();
    // The shutdown gave up on the set-up, which may still be on its way to the hanging call.
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"RDS-HANG", BackgroundWaitMs));
    FFarm->ReleaseBlocked(u"RDS-HANG");
    EXPECT_TRUE(WaitForBackgroundSetups()); // the set-up ends once the service answers
    EXPECT_FALSE(watched.expired());        // and keeps its collector
    // A set-up that was given up at shutdown has to finish silently, with no line about its
    // server.
    const QStringList lines = log.Finish();
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("RDS-HANG"))) << lines.join(u'\n').toStdString();
}

// Builds binary resource lists byte by byte and checks the sum of their memory ranges, including
// lists that are cut off.
TEST(WTSResourceList, DecodesMemoryDescriptors)
{
    // One full descriptor holding the given partial descriptors {type, flags, length}.
    struct Partial
    {
        uint8_t Type;
        uint16_t Flags;
        uint32_t Length;
    };
    // Writes a 4-byte count of full descriptors, then for each a 16-byte header ending in its
    // partial count, then 20 bytes for each partial. One full descriptor with two partials takes 4
    // + 16 + 40 = 60 bytes.
    auto list = [](std::initializer_list<std::vector<Partial>> fulls)
    {
        std::vector<uint8_t> out;
        // Writes the low byte first: put(0x800, 2) gives 00 08.
        auto put = [&](uint64_t v, int bytes)
        {
            // Bytes past the eighth are zero (a shift by 64 or more would be undefined).
            for (int i = 0; i < bytes; ++i)
                out.push_back(i < 8 ? uint8_t(v >> (8 * i)) : 0);
        };
        put(fulls.size(), 4);
        for (const auto& partials : fulls)
        {
            put(0, 12);
            put(partials.size(), 4);
            for (const Partial& p : partials)
            {
                out.push_back(p.Type);
                out.push_back(1);
                put(p.Flags, 2);
                // The start address is the same in all entries, because the total depends on the
                // lengths alone.
                put(0x100000, 8);
                put(p.Length, 4);
                put(0, 4);
            }
        }
        return out;
    };
    struct Case
    {
        const char* Name;
        std::vector<uint8_t> Data;
        bool Ok;
        uint64_t Total;
    };
    // 60 bytes cut to 59, so the last field of the second descriptor is incomplete. The first one
    // is whole, but its 4096 must not be reported as a partial sum.
    std::vector<uint8_t> truncated = list({{{3, 0, 4096}, {3, 0, 8192}}});
    truncated.resize(truncated.size() - 1);
    std::vector<uint8_t> headerOnly = list({{{3, 0, 4096}}});
    // Keeps the count and 10 of the 16 header bytes, so the list ends before the number of partial
    // descriptors can be read.
    headerOnly.resize(4 + 10);
    // For type 7 the flag sets the unit of the length: 0x800 shifts it by 32 bits, 0x400 by 16 and
    // 0x200 by 8, so a length of 4 with 0x800 is 16 GiB. 0xA00 has both 0x800 and 0x200 set, and
    // the smaller shift wins.
    const Case cases[] = {
        {"memory", list({{{3, 0, 0x9E000}, {3, 0, 0x7FF00000}}}), true, 0x9E000ull + 0x7FF00000ull},
        {"large, flag 0x800", list({{{7, 0x800, 4}}}), true, 4ull << 32},
        {"large, flag 0x400", list({{{7, 0x400, 3}}}), true, 3ull << 16},
        {"large, flag 0x200", list({{{7, 0x200, 5}}}), true, 5ull << 8},
        {"large, no flag", list({{{7, 0, 77}}}), true, 77},
        {"0x200 before 0x800", list({{{7, 0xA00, 1}}}), true, 1ull << 8},
        {"other types ignored", list({{{1, 0, 100}, {2, 0, 200}, {3, 0, 300}}}), true, 300},
        {"two full descriptors", list({{{3, 0, 1000}}, {{7, 0x800, 1}}}), true, 1000 + (1ull << 32)},
        {"no descriptors", list({}), true, 0},
        {"descriptor past the end", truncated, false, 0},
        {"header past the end", headerOnly, false, 0},
        {"no count", {1, 0}, false, 0},
    };
    for (const Case& c : cases)
    {
        // Starts with a value no case expects, so a decoder that fails without setting the total
        // to 0 is noticed.
        uint64_t total = 12345;
        EXPECT_EQ(PhysicalMemoryFromResourceList(c.Data, total), c.Ok) << c.Name;
        EXPECT_EQ(total, c.Total) << c.Name;
    }
    // The farm's lists describe exactly its memory sizes.
    const uint64_t sizes[] = {
        64ull << 30, 3584 * CountersMiB, (4ull << 30) + 3 * 65536, (4ull << 30) + 5 * 256, (9ull << 30) + 7, 1000};
    // A round trip through the farm's encoder. The remainders of 3 * 65536, 5 * 256 and 7 bytes
    // would be lost if a size were rounded to a larger unit on either way.
    for (uint64_t bytes : sizes)
    {
        uint64_t total = 0;
        EXPECT_TRUE(PhysicalMemoryFromResourceList(PhysicalMemoryResourceList(bytes), total));
        EXPECT_EQ(total, bytes);
    }
}

TEST(WTSCounterTexts, StatusTextsAndInstanceNames)
{
    // Known codes stand next to unlisted neighbours, such as 0x800007DC and 0x800007DD, so a table
    // that is shifted or too wide shows up. An unlisted code gives its number as eight hexadecimal
    // digits.
    const std::pair<uint32_t, const char*> statuses[] = {
        {0, "Success"},
        {1, "New data available"},
        {2, "PDH error 0x00000002"},
        {0x800007D0, "No machine specified"},
        {0x800007D2, "More data available, buffer too small"},
        {0x800007DC, "Cannot set default real-time data source"},
        {0x800007DD, "PDH error 0x800007DD"},
        {0x80000BD5, "Unable to map name files"},
        {0x80000BF3, "PLA validation warning"},
        {0xC0000BB8, "Object not found"},
        {0xC0000BC3, "Cannot connect to computer"},
        {0xC0000BD4, "String not found"},
        {0xC0000BD5, "PDH error 0xC0000BD5"},
        {0xC0000BD6, "Unknown log format"},
        {0xC0000BDF, "No counters in query"},
        {0xC0000BF2, "PLA validation error"},
        {0xC0000BF3, "PDH error 0xC0000BF3"},
        {0xC0000BF4, "PLA name too long"},
        {0xC0000BFE, "Query performance data timeout"},
        {0xC0000BFF, "PDH error 0xC0000BFF"},
        {0xABCDEF01, "PDH error 0xABCDEF01"},
    };
    for (const auto& [status, text] : statuses)
        EXPECT_EQ(PdhStatusToStr(status), QString::fromLatin1(text)) << std::hex << status;

    // The name is put in lower case and the last # becomes a space. An earlier # stays, as the
    // second name shows.
    EXPECT_EQ(CounterInstanceName(QStringLiteral("RDP-Tcp#5")), QStringLiteral("rdp-tcp 5"));
    EXPECT_EQ(CounterInstanceName(QStringLiteral("A#B#12")), QStringLiteral("a#b 12"));
    EXPECT_EQ(CounterInstanceName(QStringLiteral("Console")), QStringLiteral("console"));
}
} // namespace
