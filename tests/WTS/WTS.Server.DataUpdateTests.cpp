/*
 * Runs the collector's session and process groups against a simulated farm and checks the records,
 * statuses and failures a refresh leaves behind. Most tests use a collector with a fixed counter
 * group, so that the processor load and memory size are known numbers and no background set-up is
 * involved. Typical tests refresh once, change the farm or inject a fault, move the manual clock
 * and refresh again, since much of the behaviour lies in what is carried from one refresh to the
 * next. Calls blocked on a second thread cover refreshes that overlap or are cancelled. Snapshots
 * built from the collector show how such changes appear as differences.
 */
#include <gtest/gtest.h>

#include "Common.DateTime.h"
#include "Common.PlatformClock.h"
#include "Common.SidCache.h"
#include "LangChanger.Core.h"
#include "Platform.Errors.h"
#include "Platform.PerfCounters.h"
#include "Serializers.FarmFile.h"
#include "TestThreads.h"
#include "WTS.Columns.h"
#include "WTS.Server.DataUpdate.Counters.h"
#include "WTS.Server.DataUpdate.h"
#include "WTS.Snapshot.h"
#include "WTS/WTSBackgroundSetups.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.Providers.h"

#include <QFile>
#include <QTemporaryDir>

#include <numeric>

using namespace platform;
using namespace platform::sim;

namespace
{
// The client values are chosen for their texts: a known build and colour depth in session 2, an
// IPv6 address and a depth of 99 without a text in session 3. RDS-NOPROC carries its fault from
// the start, with 5 being the Windows code for access denied.
const char* const CollectorFarm = R"({
  "seed": 11,
  "servers": [
    { "name": "RDS-OK", "domain": "HALDEN", "dynamic": false, "memoryMB": 65536,
      "sessions": [
        { "id": 2, "user": "akeller", "logonMinutesAgo": 60,
          "client": { "name": "WS-0142", "address": "10.1.2.3", "build": 7601, "width": 1920, "height": 1080, "colorDepth": 24 } },
        { "id": 3, "user": "bnowak",
          "client": { "name": "NB-7", "address": "2001:db8::1", "build": 19046, "width": 1280, "height": 1024, "colorDepth": 99 } }
      ] },
    { "name": "RDS-NOPROC", "dynamic": false, "users": 2, "faults": [ { "call": "EnumerateProcesses", "error": 5 } ] },
    { "name": "RDS-DOWN", "down": true, "users": 1 },
    { "name": "RDS-BLOCK", "dynamic": false, "users": 2 }
  ] })";

// A collector whose counter group answers a fixed processor load, as the counter library would.
class TCollectorWithCounters : public TWTSDataUpdate
{
public:
    using TWTSDataUpdate::TWTSDataUpdate;
    // The load that is divided among the processes. A test may set it before a refresh, and the
    // processor shares then add up to this number.
    double ServerCPU = 40;

protected:
    void StartBackgroundSetup() override {} // the fixed counter group needs no set-up
    // Reports the counters as ready, so that a refresh uses the group below without waiting for a
    // set-up.
    bool CountersInitialized() override { return true; }
    // Stands in for reading the counters and cannot fail, so failures in these tests come from the
    // other groups or from a cancel.
    bool CollectCounterGroup() override
    {
        // The reset has to come first, because it would otherwise clear the values set below.
        ResetCounterValues();
        FWTSServerData.CountersValid = true;
        FWTSServerData.CPUUsage = ServerCPU;
        // 64 GiB, the same as the 65536 MB of RDS-OK, so memory percentages can be checked against
        // the farm.
        FWTSServerData.MemoryTotal = 64ull << 30;
        return true;
    }
};

// Exchanges the clock, the time source and the providers for the length of a test. TearDown undoes
// this in reverse order, after the background set-ups have ended.
class WTSDataUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FPreviousClock = SetClock(FClock);
        FPreviousTime = SetTimeSource(std::make_shared<TSharedClockTimeSource>());
        std::string error;
        FFarm = FarmFile::ParseFarm(CollectorFarm, error);
        ASSERT_TRUE(FFarm) << error;
        FInstalled = std::make_unique<SimFarmInstallation>(FFarm);
        SidCache().Clear();
    }
    void TearDown() override
    {
        // A collector's counter set-up left running would close its handle on the next test's farm.
        EndBackgroundSetups();
        FInstalled.reset();
        SidCache().Clear();
        SetTimeSource(FPreviousTime);
        SetClock(FPreviousClock);
    }

    // Returns the variant with fixed counters. A test of the real counter group has to create a
    // TWTSDataUpdate itself.
    std::shared_ptr<TCollectorWithCounters> Collector(const char* server)
    {
        return std::make_shared<TCollectorWithCounters>(QString::fromLatin1(server));
    }

    std::shared_ptr<TManualClock> FClock = std::make_shared<TManualClock>();
    std::shared_ptr<IClock> FPreviousClock;
    std::shared_ptr<ITimeSource> FPreviousTime;
    std::shared_ptr<SimFarm> FFarm;
    std::unique_ptr<SimFarmInstallation> FInstalled;
};

// Checks one complete refresh from the farm's raw values to the texts and totals in the records.
TEST_F(WTSDataUpdateTest, RefreshCollectsRecordsWithClientTexts)
{
    auto collector = Collector("RDS-OK");
    ASSERT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    const TWTSServerData data = collector->GetWTSServerData();
    EXPECT_TRUE(data.Failures.isEmpty());
    EXPECT_TRUE(data.SessionsValid);
    EXPECT_TRUE(data.ProcessesValid);
    EXPECT_FALSE(data.ProcessCPUValid); // no earlier sample yet
    // The manual clock has not moved since the refresh, so the two times can be compared for
    // equality.
    EXPECT_EQ(collector->GetTimestamp(), Now());

    const SimServer farm = *FFarm->Server(u"RDS-OK");
    EXPECT_EQ(collector->Sessions().size(), farm.Sessions.size());
    EXPECT_EQ(collector->GetProcesses().size(), farm.Processes.size());
    // There are more sessions than users: session 0, for example, has a session record but no user
    // record.
    ASSERT_EQ(collector->GetUsers().size(), 2u);

    const TWTSUserData& a = collector->GetUsers().at(2);
    EXPECT_EQ(a.UserName, QStringLiteral("akeller"));
    EXPECT_EQ(a.DomainName, QStringLiteral("HALDEN"));
    EXPECT_EQ(a.StateStr, QStringLiteral("Active"));
    EXPECT_EQ(a.ClientName, QStringLiteral("WS-0142"));
    EXPECT_EQ(a.ClientAddress, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(a.ClientDisplay, QStringLiteral("1920 x 1080, 24 bits"));
    EXPECT_EQ(a.ClientBuildNumberStr, QStringLiteral("RDP 7.1, Windows 7 SP1 / Server 2008 R2 SP1"));
    // The farm sets the logon 60 minutes back, which is 60 * 60 * 1000 = 3,600,000 ms.
    EXPECT_EQ(MillisecondsBetween(a.LogonTime, Now()), 3600000);
    EXPECT_EQ(a.SessionFlags, WtsSessionStateUnlock);

    const TWTSUserData& b = collector->GetUsers().at(3);
    EXPECT_EQ(b.ClientAddress, QStringLiteral("2001:db8::1"));
    // A depth of 99 has no text, so the display ends after the comma and the space.
    EXPECT_EQ(b.ClientDisplay, QStringLiteral("1280 x 1024, "));
    EXPECT_EQ(b.ClientBuildNumberStr, QStringLiteral("Build 19046 (RDP 10.8, Windows 10 22H2)"));

    // Session totals are the sums of their processes; the users carry their session's totals.
    uint64_t memory = 0;
    uint32_t count = 0, handles = 0;
    // The expected totals are summed here from the farm's own processes of session 2,
    // independently of the collector.
    for (const auto& [pid, p] : farm.Processes)
    {
        if (p.SessionId != 2)
            continue;
        memory += p.WorkingSetSize;
        handles += p.HandleCount;
        ++count;
    }
    EXPECT_EQ(a.CountProcesses, count);
    EXPECT_EQ(a.MemoryUsage, memory);
    EXPECT_EQ(a.HandleCount, handles);
    // The percentage is based on the 64 GiB given by the fixed counter group.
    EXPECT_DOUBLE_EQ(a.MemoryUsagePercent, PercentOf(memory, 64ull << 30));

    const auto& processes = collector->GetProcesses();
    // Processes 0 and 4 run under S-1-5-18, the well-known SID of the local system account.
    EXPECT_EQ(processes.at(0).UserSidString, QStringLiteral("S-1-5-18"));
    EXPECT_EQ(processes.at(4).UserSidString, QStringLiteral("S-1-5-18"));
    // Looked up by session and name, because the process ids are assigned by the farm. The owner
    // must appear as domain and user joined by a backslash.
    const auto explorer =
        std::find_if(processes.begin(), processes.end(),
                     [](const auto& e)
                     { return e.second.SessionId == 3 && e.second.ProcessName == QStringLiteral("explorer.exe"); });
    ASSERT_NE(explorer, processes.end());
    EXPECT_EQ(explorer->second.UserName, QStringLiteral("HALDEN\\bnowak"));
}

// The server's load is shared out by the processor time used since the previous refresh, so the
// first refresh can give no shares.
TEST_F(WTSDataUpdateTest, ProcessSharesStartWithTheSecondRefreshAndSkipTheIdleProcess)
{
    auto collector = Collector("RDS-OK");
    ASSERT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    EXPECT_FALSE(collector->GetWTSServerData().ProcessCPUValid);
    FClock->Advance(5000);
    ASSERT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    EXPECT_TRUE(collector->GetWTSServerData().ProcessCPUValid);

    double processTotal = 0;
    for (const auto& [pid, p] : collector->GetProcesses())
        processTotal += p.CPUUsage;
    double sessionTotal = 0;
    for (const auto& [id, s] : collector->Sessions())
        sessionTotal += s.CPUUsage;
    EXPECT_EQ(collector->GetProcesses().at(0).CPUUsage, 0.0);
    EXPECT_GT(collector->GetProcesses().at(0).CPUTime, 0); // the idle process did run
    // The shares of all processes add up to the fixed load of 40, and so do those of the sessions.
    // The tolerance covers the rounding of many small summands.
    EXPECT_NEAR(processTotal, 40.0, 1e-9);
    EXPECT_NEAR(sessionTotal, 40.0, 1e-9);
}

// Sets exact time differences for four processes and checks each share, including a reused id and
// a process that is new.
TEST_F(WTSDataUpdateTest, CpuShareRuleFollowsTheTimeUsedSinceTheLastRefresh)
{
    auto collector = Collector("RDS-OK");
    collector->ServerCPU = 42;
    ASSERT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);

    uint32_t a = 0, b = 0, reused = 0, fresh = 0;
    FFarm->EditServer(u"RDS-OK",
                      [&](SimServer& s)
                      {
                          std::vector<uint32_t> apps;
                          // Collects the processes of session 2, of which the first three are
                          // used. The copies made below stay in that session, so its total has to
                          // reach the full load.
                          for (const auto& [pid, p] : s.Processes)
                              if (p.SessionId == 2)
                                  apps.push_back(pid);
                          a = apps[0];
                          b = apps[1];
                          reused = apps[2];
                          s.Processes.at(0).KernelTime += 1000000000; // the idle process never counts
                          s.Processes.at(a).UserTime += 100;
                          s.Processes.at(b).KernelTime += 300;
                          // The changed program name shows that the id was reused. The earlier
                          // process's time must not be subtracted, so the full 50 counts.
                          SimProcess& again = s.Processes.at(reused); // the id now belongs to a younger process
                          again.ImageName = u"notepad.exe";
                          again.UserTime = 50;
                          again.KernelTime = 0;
                          // 4 above the highest id in use, so no existing process is overwritten.
                          fresh = s.Processes.rbegin()->first + 4;
                          SimProcess started = again;
                          started.ProcessId = fresh;
                          started.UserTime = 500;
                          started.KernelTime = 100;
                          s.Processes[fresh] = started;
                      });
    // No time passes between the refreshes, which shows that the shares depend on the processes'
    // own times and not on the time elapsed.
    ASSERT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded); // the clock did not move
    const auto& processes = collector->GetProcesses();
    // Deltas 100, 300, 50 (whole time of the reused id) and 600 (whole time of the new process).
    EXPECT_DOUBLE_EQ(processes.at(a).CPUUsage, 42.0 * 100 / 1050);
    // The shares come to 4, 12, 2 and 24, together the whole load of 42. If the idle process
    // counted, its 1,000,000,000 would push them all close to 0.
    EXPECT_DOUBLE_EQ(processes.at(b).CPUUsage, 42.0 * 300 / 1050);
    EXPECT_DOUBLE_EQ(processes.at(reused).CPUUsage, 42.0 * 50 / 1050);
    EXPECT_DOUBLE_EQ(processes.at(fresh).CPUUsage, 42.0 * 600 / 1050);
    EXPECT_EQ(processes.at(0).CPUUsage, 0.0);
    EXPECT_NEAR(collector->Sessions().at(2).CPUUsage, 42.0, 1e-9);
    EXPECT_TRUE(collector->GetWTSServerData().ProcessCPUValid);
    // The idle process still counts in its session's process count, memory, handles and threads.
    EXPECT_EQ(collector->Sessions().at(0).CountProcesses,
              uint32_t(std::count_if(processes.begin(), processes.end(),
                                     [](const auto& e) { return e.second.SessionId == 0; })));
}

// One failed group does not spoil the others: the sessions stay valid and the failure is listed
// with its code.
TEST_F(WTSDataUpdateTest, FailedProcessGroupGivesPartialSuccess)
{
    auto collector = Collector("RDS-NOPROC");
    EXPECT_EQ(collector->RetrieveData(), TRetrieveStatus::rsPartialSuccess);
    const TWTSServerData data = collector->GetWTSServerData();
    ASSERT_EQ(data.Failures.size(), 1);
    EXPECT_EQ(data.Failures[0], (TCollectFailure{TCollectGroup::cgProcesses, ERROR_ACCESS_DENIED, false}));
    EXPECT_TRUE(data.SessionsValid);
    EXPECT_FALSE(data.ProcessesValid);
    EXPECT_FALSE(data.ProcessCPUValid);
    ASSERT_FALSE(collector->GetUsers().empty());
    // Users come from the sessions and remain, but totals that rest on processes have to be 0.
    for (const auto& [id, user] : collector->GetUsers())
    {
        EXPECT_EQ(user.CountProcesses, 0u);
        EXPECT_EQ(user.CPUUsage, 0.0);
        EXPECT_EQ(user.MemoryUsage, 0u);
    }
    // The farm's fault persists, so there is still no process sample to compare with, and the
    // shares stay invalid after the second refresh.
    FClock->Advance(5000);
    EXPECT_EQ(collector->RetrieveData(), TRetrieveStatus::rsPartialSuccess);
    EXPECT_FALSE(collector->GetWTSServerData().ProcessCPUValid);
}

// Without a connection no group can run, so there is a single failure for the connection and none
// for the groups behind it.
TEST_F(WTSDataUpdateTest, FailedOpenFailsTheWholeRefreshAndTheNextOneReconnects)
{
    auto collector = Collector("RDS-DOWN");
    EXPECT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllFailed);
    const TWTSServerData data = collector->GetWTSServerData();
    ASSERT_EQ(data.Failures.size(), 1);
    EXPECT_EQ(data.Failures[0], (TCollectFailure{TCollectGroup::cgConnection, RPC_S_SERVER_UNAVAILABLE, false}));
    EXPECT_TRUE(collector->GetUsers().empty());

    // A server the farm does not know gives another code than one that is known but down.
    auto unknown = Collector("NOT-IN-FARM");
    EXPECT_EQ(unknown->RetrieveData(), TRetrieveStatus::rsAllFailed);
    EXPECT_EQ(unknown->GetWTSServerData().Failures.value(0).Code, ERROR_BAD_NETPATH);

    // The same collector is used again, so the failed open must not have left it in a state that
    // prevents a new connection.
    FFarm->EditServer(u"RDS-DOWN", [](SimServer& s) { s.Down = false; });
    EXPECT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    EXPECT_TRUE(collector->GetWTSServerData().Failures.isEmpty());
}

// Two refreshes of one collector must not run at the same time. The second one returns at once and
// does not wait for the first.
TEST_F(WTSDataUpdateTest, SecondRefreshDuringABlockedOneIsSkipped)
{
    auto collector = Collector("RDS-BLOCK");
    // The first session query blocks, which holds the refresh at a point where its connection is
    // already open.
    FFarm->InjectFault(u"RDS-BLOCK", {SimCall::EnumerateSessions, 0, 0, true, 1});
    // The collector is captured by reference, so this thread holds no count of its own and the
    // reset at the end drops the last one. The second function frees the thread if the test stops
    // early.
    TestSupport::TTestThread<TRetrieveStatus> running([&] { return collector->RetrieveData(); },
                                                      [&] { FFarm->ReleaseBlocked(u"RDS-BLOCK"); });
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"RDS-BLOCK", 30000));

    // This runs on the test thread, which also has to release the blocked call. If it waited for
    // the running refresh, neither could go on.
    EXPECT_EQ(collector->RetrieveData(), TRetrieveStatus::rsSkipped);
    collector->Disconnect(); // refused while another thread refreshes
    // The handle is still open, because closing it would take it away from the query running on
    // the other thread.
    EXPECT_EQ(FInstalled->Wts()->OpenHandleCount(), 1u);

    FFarm->ReleaseBlocked(u"RDS-BLOCK");
    ASSERT_TRUE(running.Wait());
    EXPECT_EQ(running.Result(), TRetrieveStatus::rsAllSucceeded);
    collector.reset();
    EXPECT_EQ(FInstalled->Wts()->OpenHandleCount(), 0u); // the last reference disconnects
}

// A cancel does not interrupt the call that is running. It takes effect when the call returns, and
// what was collected before it stays.
TEST_F(WTSDataUpdateTest, CancelDuringTheProcessGroupKeepsTheSessions)
{
    auto collector = Collector("RDS-BLOCK");
    collector->Cancel(); // before the refresh: dropped
    ASSERT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);

    FFarm->InjectFault(u"RDS-BLOCK", {SimCall::EnumerateProcesses, 0, 0, true, 1});
    TestSupport::TTestThread<TRetrieveStatus> running([&] { return collector->RetrieveData(); },
                                                      [&] { FFarm->ReleaseBlocked(u"RDS-BLOCK"); });
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"RDS-BLOCK", 30000));
    // Cancel has to come before the release. The other way round, the refresh could finish before
    // the cancel reached it.
    collector->Cancel();
    FFarm->ReleaseBlocked(u"RDS-BLOCK");
    ASSERT_TRUE(running.Wait());
    EXPECT_EQ(running.Result(), TRetrieveStatus::rsPartialSuccess);
    const TWTSServerData data = collector->GetWTSServerData();
    // The timeout entry is the only one: the cancelled process group adds no failure of its own.
    ASSERT_EQ(data.Failures.size(), 1);
    EXPECT_EQ(data.Failures[0], TimeoutFailure());
    // 1460 is the Windows code ERROR_TIMEOUT.
    EXPECT_EQ(data.Failures[0].Code, 1460u);
    EXPECT_TRUE(data.SessionsValid);
    EXPECT_FALSE(data.ProcessesValid);
    EXPECT_EQ(collector->GetUsers().size(), 2u);
}

// Uses the real counter group on a server without a Processor object, which the set-up cannot do
// without.
TEST_F(WTSDataUpdateTest, WithoutCountersTheCounterGroupFails)
{
    FFarm->EditServer(u"RDS-OK", [](SimServer& s) { s.Perf.MissingObjects = {u"Processor"}; });
    auto collector = std::make_shared<TWTSDataUpdate>(QStringLiteral("RDS-OK"));
    EXPECT_EQ(collector->RetrieveData(), TRetrieveStatus::rsPartialSuccess);
    const TWTSServerData data = collector->GetWTSServerData();
    ASSERT_EQ(data.Failures.size(), 1);
    EXPECT_EQ(data.Failures[0], (TCollectFailure{TCollectGroup::cgCounters, PDH_CSTATUS_NO_OBJECT, true}));
    EXPECT_FALSE(data.CountersValid);
    // Two samples with time between them would be enough for shares if the load of the server were
    // known.
    FClock->Advance(5000);
    collector->RetrieveData();
    EXPECT_FALSE(collector->GetWTSServerData().ProcessCPUValid); // the shares need valid counters
}

// The records live on from one refresh to the next and are updated in place; what a refresh shows
// must still be exactly what a collector that never saw the server before would show.
TEST_F(WTSDataUpdateTest, RecordsUpdatedInPlaceMatchAFreshCollector)
{
    auto collector = Collector("RDS-OK");
    ASSERT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    // Built without a previous snapshot. It is compared later to show that updating the records in
    // place does not change what an earlier snapshot holds.
    const auto before =
        TWTSServerSnapshot::Build(QStringLiteral("rds-ok"), *collector, TRetrieveStatus::rsAllSucceeded, nullptr);

    uint32_t renamed = 0, resided = 0, gone = 0;
    std::u16string otherSid;
    FFarm->EditServer(u"RDS-OK",
                      [&](SimServer& s)
                      {
                          std::vector<uint32_t> akeller;
                          for (const auto& [pid, p] : s.Processes)
                          {
                              if (p.SessionId == 2)
                                  akeller.push_back(pid);
                              // The SID of the other user is taken from the explorer process of
                              // session 3. The loop has to finish before it is assigned to a
                              // process of session 2 below.
                              if (p.SessionId == 3 && p.ImageName == u"explorer.exe")
                                  otherSid = p.Sid;
                          }
                          // Three processes of the same session for three kinds of change: another
                          // program on the same id, another owner, and a process that has ended.
                          renamed = akeller[0];
                          resided = akeller[1];
                          gone = akeller[2];
                          s.Processes.at(renamed).ImageName = u"notepad.exe"; // the id now names another program
                          s.Processes.at(resided).Sid = otherSid;             // same program, another owner
                          // Changes the memory as well, so the snapshot's difference must report
                          // several columns for one process.
                          s.Processes.at(resided).WorkingSetSize += 4096;
                          s.Processes.erase(gone);
                          SimSession& session = s.Sessions.at(2); // another user on the same session id
                          session.UserName = u"cwolf";
                          session.Client.ClientName = u"WS-0999";
                          session.Client.HRes = 1280;
                          s.Sessions.at(3).State = WtsConnectState::Disconnected;
                          // Changes the second group of the address, so 2001:db8::1 becomes
                          // 2001:db9::1 and a text kept from the first refresh would show.
                          s.Sessions.at(3).Client.ClientAddress[0] = 0x2001;
                          s.Sessions.at(3).Client.ClientAddress[1] = 0xdb9;
                      });
    FClock->Advance(5000);
    ASSERT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    auto fresh = Collector("RDS-OK");
    ASSERT_EQ(fresh->RetrieveData(), TRetrieveStatus::rsAllSucceeded);

    // Every field alike but the CPU shares, which only the collector with a previous sample has.
    const auto& processes = collector->GetProcesses();
    // Equal sizes together with the lookup of each id below mean that both collectors hold the
    // same set of processes.
    ASSERT_EQ(processes.size(), fresh->GetProcesses().size());
    for (const auto& [pid, p] : fresh->GetProcesses())
    {
        ASSERT_TRUE(processes.count(pid)) << pid;
        // The function returns one bit for each column that differs. With the bit of the processor
        // share masked out, the rest must be 0.
        EXPECT_EQ(ProcessColumnChanges(processes.at(pid), p) & ~ColumnBit(pcCPUUsage), 0u) << pid;
    }
    EXPECT_FALSE(processes.count(gone));
    EXPECT_EQ(processes.at(renamed).ProcessName, QStringLiteral("notepad.exe"));
    EXPECT_EQ(processes.at(resided).UserSidString, QString::fromStdU16String(otherSid));
    EXPECT_EQ(processes.at(resided).UserName, QStringLiteral("HALDEN\\bnowak"));
    ASSERT_EQ(collector->GetUsers().size(), fresh->GetUsers().size());
    for (const auto& [id, user] : fresh->GetUsers())
        EXPECT_EQ(UserColumnChanges(collector->GetUsers().at(id), user) & ~ColumnBit(ucCPUUsage), 0u) << id;
    const TWTSUserData& cwolf = collector->GetUsers().at(2);
    EXPECT_EQ(cwolf.UserName, QStringLiteral("cwolf"));
    EXPECT_EQ(cwolf.ClientName, QStringLiteral("WS-0999"));
    // Only the width was changed in the farm, so the text has to be built anew from the new width
    // and the old height and depth.
    EXPECT_EQ(cwolf.ClientDisplay, QStringLiteral("1280 x 1080, 24 bits"));
    EXPECT_EQ(collector->GetUsers().at(3).ClientAddress, QStringLiteral("2001:db9::1"));
    EXPECT_EQ(collector->Sessions().at(3).StateStr, QStringLiteral("Disconnected"));
    EXPECT_EQ(collector->Sessions().at(2).StateStr, QStringLiteral("Active"));

    // The snapshot of the first refresh still holds what it saw; the next one's diff tells a
    // reused id or another user on a session id as a removal and an addition.
    EXPECT_EQ(before->Users->at(2).UserName, QStringLiteral("akeller"));
    EXPECT_EQ(before->Users->at(2).ClientName, QStringLiteral("WS-0142"));
    EXPECT_NE(before->Processes->at(renamed).ProcessName, QStringLiteral("notepad.exe"));
    EXPECT_NE(before->Processes->at(resided).UserSidString, QString::fromStdU16String(otherSid));
    // Passing the earlier snapshot makes this one carry the differences from it.
    const auto after =
        TWTSServerSnapshot::Build(QStringLiteral("rds-ok"), *collector, TRetrieveStatus::rsAllSucceeded, before);
    // Some of the lists hold plain ids and others entries with a Key member. The type decides at
    // compile time which comparison is used.
    auto has = [](const auto& keys, uint32_t key)
    {
        return std::any_of(keys.begin(), keys.end(),
                           [&](const auto& entry)
                           {
                               if constexpr (std::is_integral_v<std::decay_t<decltype(entry)>>)
                                   return entry == key;
                               else
                                   return entry.Key == key;
                           });
    };
    EXPECT_TRUE(has(after->UsersDiff.Added, 2) && has(after->UsersDiff.Removed, 2));
    EXPECT_TRUE(has(after->ProcessesDiff.Added, renamed) && has(after->ProcessesDiff.Removed, renamed));
    EXPECT_TRUE(has(after->ProcessesDiff.Removed, gone));
    // Another owner alone does not make it a different process, since the program name is
    // unchanged. It must appear among the changes below, not as removed and added.
    EXPECT_FALSE(has(after->ProcessesDiff.Added, resided) || has(after->ProcessesDiff.Removed, resided));
    const auto changed = std::find_if(after->ProcessesDiff.Changed.begin(), after->ProcessesDiff.Changed.end(),
                                      [&](const auto& c) { return c.Key == resided; });
    ASSERT_NE(changed, after->ProcessesDiff.Changed.end());
    EXPECT_NE(changed->Columns & ColumnBit(pcUserSid), 0u);
    EXPECT_NE(changed->Columns & ColumnBit(pcUserName), 0u);
    EXPECT_NE(changed->Columns & ColumnBit(pcMemoryUsage), 0u);
}

// The state texts are translated in every refresh: a language chosen between two refreshes shows in
// the next one, for sessions and users alike.
TEST_F(WTSDataUpdateTest, StateTextsFollowTheLanguageOfEachRefresh)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("German.lng"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The language file maps the English text to its translation, so the keys must match the texts
    // the collector asks for.
    file.write("[Messages]\r\nActive=Aktiv\r\nDisconnected=Getrennt\r\n");
    file.close();

    auto collector = Collector("RDS-OK");
    ASSERT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    EXPECT_EQ(collector->Sessions().at(2).StateStr, QStringLiteral("Active"));
    TLangChanger::Instance().SetLangFile(path);
    FFarm->EditServer(u"RDS-OK", [](SimServer& s) { s.Sessions.at(3).State = WtsConnectState::Disconnected; });
    FClock->Advance(5000);
    // The status is kept and checked after the language has been set back. An assertion in between
    // would end the test with German still chosen for the tests that follow.
    const TRetrieveStatus translated = collector->RetrieveData();
    TLangChanger::Instance().SetLangFile(QString());
    ASSERT_EQ(translated, TRetrieveStatus::rsAllSucceeded);
    EXPECT_EQ(collector->Sessions().at(2).StateStr, QStringLiteral("Aktiv"));
    EXPECT_EQ(collector->GetUsers().at(2).StateStr, QStringLiteral("Aktiv"));
    EXPECT_EQ(collector->Sessions().at(3).StateStr, QStringLiteral("Getrennt"));
    FClock->Advance(5000);
    ASSERT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    EXPECT_EQ(collector->Sessions().at(2).StateStr, QStringLiteral("Active"));
}

// A group that fails after a good refresh leaves no records of the earlier one behind, and a user
// whose client cannot be read shows no client of the earlier refresh.
TEST_F(WTSDataUpdateTest, AFailedGroupDropsTheRecordsOfTheRefreshBefore)
{
    struct TCase
    {
        SimCall Call;
        bool SessionsLeft;
        bool ProcessesLeft;
    };
    // Each group fails once while the other works: without sessions the processes stay, and
    // without processes the sessions and users stay.
    for (const TCase& c :
         {TCase{SimCall::EnumerateSessions, false, true}, TCase{SimCall::EnumerateProcesses, true, false}})
    {
        auto collector = Collector("RDS-OK");
        ASSERT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
        // The fault is limited to one call and used up by the next refresh, so it does not carry
        // over to the following case.
        FFarm->InjectFault(u"RDS-OK", {c.Call, ERROR_ACCESS_DENIED, 0, false, 1});
        FClock->Advance(5000);
        EXPECT_EQ(collector->RetrieveData(), TRetrieveStatus::rsPartialSuccess);
        EXPECT_EQ(!collector->Sessions().empty(), c.SessionsLeft) << int(c.Call);
        EXPECT_EQ(!collector->GetUsers().empty(), c.SessionsLeft) << int(c.Call);
        EXPECT_EQ(!collector->GetProcesses().empty(), c.ProcessesLeft) << int(c.Call);
        // The remaining users must not keep the process count of the good refresh. With the
        // sessions failed there are no users, and the loop does nothing.
        for (const auto& [id, user] : collector->GetUsers())
            EXPECT_EQ(user.CountProcesses, 0u) << id;
    }

    auto collector = Collector("RDS-OK");
    ASSERT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    FFarm->InjectFault(u"RDS-OK", {SimCall::QueryClientInfo, ERROR_ACCESS_DENIED, 0, false, 1});
    // A client query that fails does not count as a failed group, so the refresh still reports
    // full success.
    ASSERT_EQ(collector->RetrieveData(), TRetrieveStatus::rsAllSucceeded);
    const TWTSUserData& user = collector->GetUsers().at(2); // the first query failed
    // A user newly created from the session has no client data. No differing column means that the
    // updated record was cleared completely.
    const TWTSUserData none = TWTSUserData::Create(collector->Sessions().at(2));
    EXPECT_EQ(UserColumnChanges(user, none), 0u);
    EXPECT_EQ(user.ClientName, QString());
    EXPECT_EQ(user.ClientDisplay, QString());
    EXPECT_EQ(user.ClientAddress, QString());
    // Just the first query failed, so the other user's client is read as usual.
    EXPECT_EQ(collector->GetUsers().at(3).ClientName, QStringLiteral("NB-7"));
}
} // namespace
