/*
 * Tests how the program recognises its own names, addresses and subnets, and how a monitor thread
 * drops that cached picture when the network changes. TFakeHost supplies the machine's names and
 * adapters, and the LocalHost fixture installs it for one test. TScriptedChanges stands in for the
 * system's change notices: the test pushes results, the monitor takes one per wait, and AwaitWaits
 * lets the test continue only once the monitor has got far enough. The last tests cover retry,
 * stopping and the system's own change source.
 */
#include <gtest/gtest.h>

#include "Common.Services.h"
#include "NetworkUtils.LocalHost.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace
{
// A machine described by the test; counts how often it is read.
class TFakeHost : public ILocalHostSource
{
public:
    TLocalHostNames Names;
    QList<TAdapterAddress> Adapters;
    std::atomic<int> AdapterReads{0};

    TLocalHostNames ReadNames() override { return Names; }
    QList<TAdapterAddress> ReadAdapterAddresses() override
    {
        ++AdapterReads;
        return Adapters;
    }
};

// Hands out the results the test queues, one per wait; counts the waits that began.
class TScriptedChanges : public INetworkChangeSource
{
public:
    void Push(TWaitResult result)
    {
        {
            std::lock_guard guard(FLock);
            FQueue.push_back(result);
        }
        // The test and the monitor wait on the same condition variable for different things, so
        // all waiters must be woken; a single wake-up could reach the wrong one.
        FChanged.notify_all();
    }

    // True once the monitor has entered its wait number `count` (so every earlier result was handled).
    bool AwaitWaits(int count)
    {
        std::unique_lock lock(FLock);
        // The predicate also accepts a count already reached, and the time limit turns a stuck
        // monitor into a failed test instead of a hang.
        return FChanged.wait_for(lock, std::chrono::seconds(30), [&] { return FWaits >= count; });
    }

    TWaitResult WaitForChange() override
    {
        std::unique_lock lock(FLock);
        // Counting before blocking is what lets AwaitWaits(n) prove that the first n - 1 results
        // have been handled.
        ++FWaits;
        FChanged.notify_all();
        FChanged.wait(lock, [&] { return FInterrupted || !FQueue.empty(); });
        // An interruption wins over results still in the queue, and the flag is never reset, so
        // each later wait returns wrStopped at once.
        if (FInterrupted)
            return TWaitResult::wrStopped;
        const TWaitResult result = FQueue.front();
        FQueue.pop_front();
        return result;
    }

    void Interrupt() override
    {
        {
            std::lock_guard guard(FLock);
            FInterrupted = true;
        }
        FChanged.notify_all();
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TWaitResult> FQueue;
    int FWaits = 0;
    bool FInterrupted = false;
};

class LocalHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FHost = std::make_shared<TFakeHost>();
        FHost->Names = {QStringLiteral("WKS-ADMIN01"), QStringLiteral("wks-admin01"),
                        QStringLiteral("wks-admin01.corp.example"), QStringLiteral("corp.example"),
                        QStringLiteral("operator")};
        FHost->Adapters = {{QStringLiteral("192.168.5.10"), QStringLiteral("255.255.255.0")},
                           {QStringLiteral("0.0.0.0"), QStringLiteral("0.0.0.0")},
                           {QStringLiteral("172.16.4.2"), QStringLiteral("255.255.0.0")}};
        // The source is process-wide; the one it replaces is kept so that TearDown can put it
        // back.
        FPrevious = SetLocalHostSource(FHost);
    }
    void TearDown() override { SetLocalHostSource(FPrevious); }

    std::shared_ptr<TFakeHost> FHost;
    std::shared_ptr<ILocalHostSource> FPrevious;
};

TEST_F(LocalHost, ReadsNamesAndSkipsUnsetAdapterAddresses)
{
    const TLocalHostInfo info = GetLocalHostInfo();
    EXPECT_TRUE(info.Initialized);
    EXPECT_EQ(GetLocalComputerName(), QStringLiteral("WKS-ADMIN01"));
    EXPECT_EQ(GetLocalUserName(), QStringLiteral("operator"));
    EXPECT_EQ(info.IPAddresses, QStringList({QStringLiteral("192.168.5.10"), QStringLiteral("172.16.4.2")}));
    ASSERT_EQ(info.Interfaces.size(), 2);
    EXPECT_EQ(info.Interfaces[1].Network, 0xAC100000u);
    EXPECT_EQ(info.Interfaces[1].MaskBits, 0xFFFF0000u);
}

TEST_F(LocalHost, RecognisesItsOwnNamesAndAddresses)
{
    // Letter case, surrounding white space and a leading double backslash do not matter, and an
    // empty name or a dot also means this machine.
    for (const char* name : {"", ".", "LOCALHOST", " localhost\t", "\\\\WKS-ADMIN01", "wks-admin01", "Wks-Admin01",
                             "WKS-ADMIN01.CORP.EXAMPLE", "127.0.0.1", "::1", "192.168.5.10", "\\\\172.16.4.2"})
        EXPECT_TRUE(IsLocalHost(QString::fromUtf8(name))) << name;
    for (const char* name : {"wks-admin02", "192.168.5.11", "127.0.0.2", "\\wks-admin01", "corp.example"})
        EXPECT_FALSE(IsLocalHost(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(IsLocalAddress(QStringLiteral("192.168.5.10")));
    EXPECT_FALSE(IsLocalAddress(QStringLiteral("0.0.0.0")));
}

TEST_F(LocalHost, LongComputerNameLeavesOnlyTheDnsNames)
{
    FHost->Names.ComputerName.clear();
    FHost->Names.DnsHostName = QStringLiteral("a-very-long-host-name-01");
    FHost->Names.DnsFullyQualifiedName.clear();
    // The names were changed after the source was installed, so the held picture has to be dropped
    // before they are read.
    InvalidateLocalHostInfo();
    EXPECT_TRUE(IsLocalHost(QStringLiteral("A-VERY-LONG-HOST-NAME-01")));
    EXPECT_FALSE(IsLocalHost(QStringLiteral("wks-admin01.corp.example")));
}

TEST_F(LocalHost, SubnetMembershipFollowsTheAdapterMasks)
{
    EXPECT_TRUE(IsInLocalSubnet(QStringLiteral("192.168.5.200")));
    EXPECT_TRUE(IsInLocalSubnet(QStringLiteral("172.16.250.1")));
    EXPECT_FALSE(IsInLocalSubnet(QStringLiteral("192.168.6.1")));
    EXPECT_FALSE(IsInLocalSubnet(QStringLiteral("0.0.0.0")));
    EXPECT_FALSE(IsInLocalSubnet(QStringLiteral("not-an-address")));
}

TEST_F(LocalHost, MonitorInvalidatesTheCachedPictureOnAnAddressChange)
{
    // The monitor owns the source; the raw pointer is only for scripting it and is valid as long
    // as the monitor lives.
    auto* changes = new TScriptedChanges;
    TNetworkChangeMonitor monitor{std::unique_ptr<INetworkChangeSource>(changes)};

    EXPECT_TRUE(IsInLocalSubnet(QStringLiteral("192.168.5.77")));
    const int readsBefore = FHost->AdapterReads;

    // The machine moves to another network: cached answers and the adapters stay until a change is reported.
    FHost->Adapters = {{QStringLiteral("10.1.0.5"), QStringLiteral("255.255.0.0")}};
    EXPECT_TRUE(IsInLocalSubnet(QStringLiteral("192.168.5.77")));
    EXPECT_FALSE(IsInLocalSubnet(QStringLiteral("10.1.2.3")));
    EXPECT_EQ(FHost->AdapterReads, readsBefore);

    ASSERT_TRUE(changes->AwaitWaits(1));
    changes->Push(INetworkChangeSource::TWaitResult::wrChanged);
    // The start of the second wait proves that the change was handled; without this the checks
    // below would race with the monitor thread.
    ASSERT_TRUE(changes->AwaitWaits(2));

    EXPECT_FALSE(IsInLocalSubnet(QStringLiteral("192.168.5.77")));
    EXPECT_TRUE(IsInLocalSubnet(QStringLiteral("10.1.2.3")));
    EXPECT_TRUE(IsLocalAddress(QStringLiteral("10.1.0.5")));
    // The three questions above share one new reading of the adapters.
    EXPECT_EQ(FHost->AdapterReads, readsBefore + 1);
}

// Run in a child process: once the program's services have ended, a late reader of the local-host picture
// does not bring the stopped monitor back (before, every reader restarted it).
TEST(NetworkChangeMonitorDeathTest, StaysStoppedOnceTheServicesEnded)
{
    // This style runs the child as a fresh start of the test program, so it does not inherit a
    // process forked amid running threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The order matters: the start is attempted only after EndServices, and _Exit reports the
    // result without running exit handlers or static destructors.
    EXPECT_EXIT(
        {
            StopNetworkChangeMonitor();
            EndServices();
            StartNetworkChangeMonitor();
            InvalidateLocalHostInfo();
            GetLocalHostInfo();
            std::_Exit(IsNetworkChangeMonitorRunning() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(NetworkChangeMonitor, RetriesAFailingSourceAndStopsPromptly)
{
    auto* changes = new TScriptedChanges;
    std::atomic<int> calls{0};
    {
        TNetworkChangeMonitor monitor{std::unique_ptr<INetworkChangeSource>(changes), [&] { ++calls; },
                                      std::chrono::milliseconds(1)};
        changes->Push(INetworkChangeSource::TWaitResult::wrFailed);
        changes->Push(INetworkChangeSource::TWaitResult::wrChanged);
        // Wait 1 fails, wait 2 brings the change and wait 3 shows both were handled; only the
        // change calls the callback, hence one call.
        ASSERT_TRUE(changes->AwaitWaits(3));
        EXPECT_EQ(calls, 1);
    }
    // A failing source waits for the retry delay, and the stop cuts that wait short.
    auto* failing = new TScriptedChanges;
    TNetworkChangeMonitor monitor{std::unique_ptr<INetworkChangeSource>(failing), [] {}, std::chrono::hours(1)};
    failing->Push(INetworkChangeSource::TWaitResult::wrFailed);
    ASSERT_TRUE(failing->AwaitWaits(1));
    monitor.SignalStop(); // the destructor's join would hang for an hour if the stop did not wake the wait
}

TEST(NetworkChangeMonitor, SystemSourceStopsWhenInterrupted)
{
    auto source = CreateNetlinkChangeSource();
    // Interrupting before anyone waits must not be lost: the wait that follows has to return
    // instead of blocking.
    source->Interrupt();
    EXPECT_EQ(source->WaitForChange(), INetworkChangeSource::TWaitResult::wrStopped);
}
} // namespace
