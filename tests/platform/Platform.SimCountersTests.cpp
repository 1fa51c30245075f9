/*
 * Tests the simulated performance counters, WMI and remote registry against one farm they share,
 * then the local registry API, the fallbacks and the farm file reader. In the fixture tests a
 * change to the server through EditServer or InjectFault shows up in the next call on a facet,
 * which is how states and failures are set up. Counter tests follow the order connect, open query,
 * add counter, collect, then read, since a read gives no value before a collection. Time moves
 * only when the manual clock is advanced, so rates come out as exact numbers.
 */
#include <gtest/gtest.h>

#include "Platform.Clock.h"
#include "Platform.Errors.h"
#include "Platform.PerfCounters.h"
#include "Platform.Registry.h"
#include "Platform.Wmi.h"
#include "Serializers.FarmFile.h"
#include "TestThreads.h"
#include "sim/Sim.Content.h"
#include "sim/Sim.FarmBuilder.h"
#include "sim/Sim.PerfCounters.h"
#include "sim/Sim.Registry.h"
#include "sim/Sim.Wmi.h"

#include <map>

using namespace platform;
using namespace platform::sim;

namespace
{
// A farm on a manual time source with one static server "RDS-A" (two users) and its three facets.
class SimFacetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SimServer s;
        s.Name = u"RDS-A";
        s.DomainName = u"HALDEN";
        // A server that is not dynamic keeps its sessions and load as populated, so the values
        // read through a facet can be compared with a copy of the state.
        s.Dynamic = false;
        s.PhysicalMemory = 16ull << 30;
        // The second number is the send rate, read back below as 1000.0 for "Ethernet 1". The last
        // field is the adapter's own validity: "Teredo" has false, so its item keeps an invalid
        // status even when the rate has enough samples.
        s.Perf.Adapters = {{u"Ethernet 1", 100, 1000, true}, {u"Teredo", 9, 9, false}};
        // The server is filled with its two users before the move into the farm; after the move s
        // must not be read again.
        FFarm->PopulateServer(s, 2);
        FFarm->AddServer(std::move(s));
    }

    // Adds a counter and checks the status against the expected one. The handle starts at 0 and is
    // returned even when the add fails, so a caller can test for 0 to see that no counter was
    // made.
    PdhCounter Add(PdhQuery query, const std::u16string& path, PdhStatus expected = 0)
    {
        PdhCounter counter = 0;
        EXPECT_EQ(FCounters.AddEnglishCounter(query, path, counter), expected) << FromU16(path);
        return counter;
    }

    std::shared_ptr<ManualTimeSource> FTime = std::make_shared<ManualTimeSource>();
    std::shared_ptr<SimFarm> FFarm = std::make_shared<SimFarm>(3, FTime);
    // The three facets hold the same farm, so FFarm must be declared before them: members are
    // constructed in declaration order.
    SimPerfCounters FCounters{FFarm};
    SimWmi FWmi{FFarm};
    SimRegistryApi FRegistry{FFarm};
};

TEST_F(SimFacetsTest, RatesNeedASecondSampleAndArraysAreReadInTwoCalls)
{
    EXPECT_EQ(FCounters.ConnectMachine(u"\\\\RDS-A"), 0u);
    PdhQuery query = 0;
    ASSERT_EQ(FCounters.OpenQuery(query), 0u);
    const PdhCounter cpu = Add(query, u"\\\\RDS-A\\Processor(_Total)\\% Processor Time");
    // The same server, object and counter names in lower case must resolve too, because path
    // matching ignores case.
    const PdhCounter available = Add(query, u"\\\\rds-a\\memory\\available bytes");
    const PdhCounter sent = Add(query, u"\\\\RDS-A\\Network Interface(*)\\Bytes Sent/sec");
    ASSERT_TRUE(cpu && available && sent);

    PdhFormattedValue value;
    EXPECT_EQ(FCounters.GetFormattedCounterValue(available, PDH_FMT_LARGE, value), PDH_INVALID_DATA); // no sample yet

    ASSERT_EQ(FCounters.CollectQueryData(query), 0u);
    // A copy of the server taken after the collection. With the clock standing still, it has the
    // same memory figures as the sample.
    const SimServer state = *FFarm->Server(u"RDS-A");
    EXPECT_EQ(FCounters.GetFormattedCounterValue(available, PDH_FMT_LARGE, value), 0u);
    EXPECT_EQ(value.CStatus, PDH_CSTATUS_VALID_DATA);
    // Available memory is derived, not stored: the 16 GiB of physical memory less what is in use.
    // One sample is enough because it is a level and not a rate.
    EXPECT_EQ(uint64_t(value.LargeValue), state.PhysicalMemory - state.MemoryInUse);
    EXPECT_EQ(FCounters.GetFormattedCounterValue(cpu, PDH_FMT_DOUBLE, value), PDH_INVALID_DATA); // a rate
    EXPECT_EQ(value.CStatus, PDH_CSTATUS_INVALID_DATA);

    // The size first: "more data" with the bytes and the count; then the items.
    uint32_t size = 0;
    uint32_t count = 0;
    ASSERT_EQ(FCounters.GetFormattedCounterArray(sent, PDH_FMT_DOUBLE, size, count, nullptr), PDH_MORE_DATA);
    EXPECT_EQ(count, 2u);
    // Two fixed-size items are followed by their names in UTF-16 with a terminator each: "Ethernet
    // 1" takes (10 + 1) * 2 = 22 bytes and "Teredo" (6 + 1) * 2 = 14, so 36 bytes come on top of
    // the items.
    EXPECT_EQ(size, 2 * PdhArrayItemBytes + (10 + 1) * 2 + (6 + 1) * 2);
    std::vector<PdhFormattedItem> items;
    // One byte short must be refused like no buffer at all. The short size goes in a variable of
    // its own because the parameter is also an output, and size is needed for the next call.
    uint32_t tooSmall = size - 1;
    EXPECT_EQ(FCounters.GetFormattedCounterArray(sent, PDH_FMT_DOUBLE, tooSmall, count, &items), PDH_MORE_DATA);
    ASSERT_EQ(FCounters.GetFormattedCounterArray(sent, PDH_FMT_DOUBLE, size, count, &items), 0u);
    ASSERT_EQ(items.size(), 2u);
    // The array call itself succeeds although no rate can be computed yet. The failure is reported
    // per item, so callers have to check CStatus before using a value.
    EXPECT_EQ(items[0].Value.CStatus, PDH_CSTATUS_INVALID_DATA); // first sample of a rate

    // Advance takes milliseconds, so the two samples lie one second apart and the rate equals the
    // amount sent in between.
    FTime->Advance(1000);
    ASSERT_EQ(FCounters.CollectQueryData(query), 0u);
    EXPECT_EQ(FCounters.GetFormattedCounterValue(cpu, PDH_FMT_DOUBLE, value), 0u);
    EXPECT_DOUBLE_EQ(value.DoubleValue, FFarm->Server(u"RDS-A")->Load);
    ASSERT_EQ(FCounters.GetFormattedCounterArray(sent, PDH_FMT_DOUBLE, size, count, &items), 0u);
    EXPECT_EQ(items[0].InstanceName, u"Ethernet 1");
    EXPECT_EQ(items[0].Value.CStatus, PDH_CSTATUS_VALID_DATA);
    EXPECT_DOUBLE_EQ(items[0].Value.DoubleValue, 1000.0);
    EXPECT_EQ(items[1].Value.CStatus, PDH_CSTATUS_INVALID_DATA); // the adapter's own status

    EXPECT_EQ(FCounters.GetFormattedCounterValue(sent, PDH_FMT_DOUBLE, value), PDH_INVALID_ARGUMENT); // an array
    EXPECT_EQ(FCounters.GetFormattedCounterValue(cpu, 0, value), PDH_INVALID_ARGUMENT);
    EXPECT_EQ(FCounters.CounterCount(), 3u);
    // Removing one counter ends its handle but leaves the query open. Closing the query then drops
    // the two that remain, so both counts reach 0 without removing each counter first.
    EXPECT_EQ(FCounters.RemoveCounter(cpu), 0u);
    EXPECT_EQ(FCounters.GetFormattedCounterValue(cpu, PDH_FMT_DOUBLE, value), PDH_INVALID_HANDLE);
    EXPECT_EQ(FCounters.CloseQuery(query), 0u);
    EXPECT_EQ(FCounters.CounterCount(), 0u);
    EXPECT_EQ(FCounters.OpenQueryCount(), 0u);
    EXPECT_EQ(FCounters.CollectQueryData(query), PDH_INVALID_HANDLE);
}

TEST_F(SimFacetsTest, SessionInstancesFollowTheWindowStations)
{
    uint32_t activeId = 0;
    // Leaves exactly one user session active. With two users, the first becomes active and is
    // remembered; when the second is reached, the first is set to disconnected and the second
    // takes over. The system sessions have no user name and are left alone.
    FFarm->EditServer(u"RDS-A",
                      [&](SimServer& s)
                      {
                          for (auto& [id, session] : s.Sessions)
                              if (!session.UserName.empty())
                              {
                                  // Only the last user's session stays active; the others have no RemoteFX instance.
                                  if (activeId != 0)
                                      s.Sessions.at(activeId).State = WtsConnectState::Disconnected;
                                  session.State = WtsConnectState::Active;
                                  activeId = id;
                              }
                      });
    // Stops here if no user session was found, because the lookup of the active session below
    // would throw for id 0.
    ASSERT_NE(activeId, 0u);
    FCounters.ConnectMachine(u"\\\\RDS-A");
    PdhQuery query = 0;
    FCounters.OpenQuery(query);
    const PdhCounter rtt = Add(query, u"\\\\RDS-A\\RemoteFX Network(*)\\Current TCP RTT");
    const PdhCounter threads = Add(query, u"\\\\RDS-A\\Terminal Services Session(*)\\Thread Count");
    ASSERT_EQ(FCounters.CollectQueryData(query), 0u);

    const SimServer state = *FFarm->Server(u"RDS-A");
    const SimSession& active = state.Sessions.at(activeId);
    // Reads a wildcard counter in the two calls the interface asks for: the first sets size and
    // count, the second fills the items. The statuses are dropped, so a failed read shows up as
    // wrong or missing items in the checks that follow.
    auto read = [&](PdhCounter counter)
    {
        uint32_t size = 0, count = 0;
        std::vector<PdhFormattedItem> items;
        FCounters.GetFormattedCounterArray(counter, PDH_FMT_DOUBLE, size, count, nullptr);
        FCounters.GetFormattedCounterArray(counter, PDH_FMT_DOUBLE, size, count, &items);
        return items;
    };
    const auto rttItems = read(rtt);
    ASSERT_EQ(rttItems.size(), 1u);
    std::u16string station = active.WinStationName;
    // The '#' is replaced because it has a special meaning in counter paths, where it numbers
    // instances of the same name. The station name of the active session has to contain one for
    // this index to be valid.
    station[station.rfind(u'#')] = u' ';
    EXPECT_EQ(rttItems[0].InstanceName, station); // "RDP-Tcp#N" is "RDP-Tcp N"
    EXPECT_DOUBLE_EQ(rttItems[0].Value.DoubleValue, active.Counters.TcpRtt);

    std::vector<std::u16string> names;
    const auto threadItems = read(threads);
    names.reserve(threadItems.size());
    for (const auto& item : threadItems)
        names.push_back(item.InstanceName);
    EXPECT_EQ(names.size(), state.Sessions.size() - 1); // every session but the listener
    EXPECT_EQ(names[0], u"Services");
    EXPECT_EQ(names[1], u"Console");
    // Each value is the sum over the session's processes.
    std::map<std::u16string, double> expected;
    // Works out the expected sums independently from the process list. Names are rewritten in the
    // same way as the instances, so that both sides use the same key; names without a '#', such as
    // "Console", stay as they are.
    for (const auto& [id, session] : state.Sessions)
    {
        std::u16string instance = session.WinStationName;
        if (const size_t hash = instance.rfind(u'#'); hash != std::u16string::npos)
            instance[hash] = u' ';
        for (const auto& [pid, process] : state.Processes)
            if (process.SessionId == id)
                expected[instance] += process.NumberOfThreads;
    }
    // The loop runs over the returned instances, so a total computed for the listener does no
    // harm. An instance without processes finds no entry in the map and is compared with 0.
    for (const auto& item : threadItems)
        EXPECT_DOUBLE_EQ(item.Value.DoubleValue, expected[item.InstanceName]) << FromU16(item.InstanceName);
}

TEST_F(SimFacetsTest, CounterFaultsAndMissingObjects)
{
    // Starts at a value other than 0, so the check after the failed add proves that the output is
    // cleared and not merely left untouched.
    PdhCounter counter = 1;
    PdhQuery query = 0;
    EXPECT_EQ(FCounters.ConnectMachine(u"\\\\NOWHERE"), PDH_CSTATUS_NO_MACHINE);
    ASSERT_EQ(FCounters.OpenQuery(query), 0u);
    EXPECT_EQ(FCounters.AddEnglishCounter(query + 99, u"\\\\RDS-A\\Memory\\Available Bytes", counter),
              PDH_INVALID_HANDLE);
    EXPECT_EQ(counter, 0u);
    // The rows go from the outside in: machine, object, counter, then the form of the path.
    // "Memory" accepts no instance, so "(_Total)" makes the name itself bad, and a path without a
    // counter part is refused in the same way.
    const std::pair<const char16_t*, PdhStatus> adds[] = {
        {u"\\\\NOWHERE\\Memory\\Available Bytes", PDH_CSTATUS_NO_MACHINE},
        {u"\\Memory\\Available Bytes", PDH_CSTATUS_NO_MACHINE}, // the farm has no local counters
        {u"\\\\RDS-A\\Nothing\\Available Bytes", PDH_CSTATUS_NO_OBJECT},
        {u"\\\\RDS-A\\RemoteFX Graphics(*)\\Frame Quality", PDH_CSTATUS_NO_OBJECT}, // missing on this server
        {u"\\\\RDS-A\\Memory\\Nothing", PDH_CSTATUS_NO_COUNTER},
        {u"\\\\RDS-A\\Memory(_Total)\\Available Bytes", PDH_CSTATUS_BAD_COUNTERNAME},
        {u"Memory", PDH_CSTATUS_BAD_COUNTERNAME},
    };
    // Has to come before the loop, since the row for "RemoteFX Graphics" expects the object to be
    // gone from this server.
    FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.Perf.MissingObjects = {u"RemoteFX Graphics"}; });
    for (const auto& [path, status] : adds)
        EXPECT_EQ(Add(query, path, status), 0u);

    // Injected statuses: an error fails the call, a warning lets it succeed with that status.
    FFarm->InjectFault(u"RDS-A", {SimCall::PdhAddEnglishCounter, PDH_ACCESS_DENIED, 0, false, 1});
    EXPECT_EQ(Add(query, u"\\\\RDS-A\\Memory\\Available Bytes", PDH_ACCESS_DENIED), 0u);
    FFarm->InjectFault(u"RDS-A", {SimCall::PdhAddEnglishCounter, 0x800007D3, 0, false, 1});
    // The warning still yields a usable handle, which the collections below depend on.
    const PdhCounter available = Add(query, u"\\\\RDS-A\\Memory\\Available Bytes", 0x800007D3);
    EXPECT_NE(available, 0u);
    FFarm->InjectFault(u"RDS-A", {SimCall::PdhCollect, PDH_NO_COUNTERS, 0, false, 1});
    EXPECT_EQ(FCounters.CollectQueryData(query), PDH_NO_COUNTERS);
    PdhFormattedValue value;
    EXPECT_EQ(FCounters.GetFormattedCounterValue(available, PDH_FMT_LARGE, value), PDH_INVALID_DATA); // no sample taken
    EXPECT_EQ(FCounters.CollectQueryData(query), 0u);
    EXPECT_EQ(FCounters.GetFormattedCounterValue(available, PDH_FMT_LARGE, value), 0u);

    // A server that goes away fails the collection and takes its samples with it.
    FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.Reachable = false; });
    EXPECT_EQ(FCounters.CollectQueryData(query), PDH_CANNOT_CONNECT_MACHINE);
    EXPECT_EQ(FCounters.GetFormattedCounterValue(available, PDH_FMT_LARGE, value), PDH_INVALID_DATA);
    // The call only says that the data is invalid; the reason, that the machine is gone, is found
    // in CStatus.
    EXPECT_EQ(value.CStatus, PDH_CSTATUS_NO_MACHINE);
    FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.Reachable = true; });

    // Opening a query fails for the machine this thread connected to last.
    FFarm->InjectFault(u"RDS-A", {SimCall::PdhOpenQuery, PDH_ACCESS_DENIED});
    FCounters.ConnectMachine(u"\\\\NOWHERE");
    PdhQuery other = 0;
    EXPECT_EQ(FCounters.OpenQuery(other), 0u);
    FCounters.ConnectMachine(u"\\\\RDS-A");
    EXPECT_EQ(FCounters.OpenQuery(other), PDH_ACCESS_DENIED);
    EXPECT_EQ(other, 0u);
    FFarm->ClearFaults(u"RDS-A");

    // A hanging counter service holds the connect until it is released.
    FFarm->InjectFault(u"RDS-A", {SimCall::PdhConnectMachine, 0, 0, true, 1});
    // The connect runs on a second thread because it blocks. The second function releases the held
    // call, as the test itself does further down.
    TestSupport::TTestThread<PdhStatus> connect([&] { return FCounters.ConnectMachine(u"\\\\RDS-A"); },
                                                [&] { FFarm->ReleaseBlocked(u"RDS-A"); });
    // Waiting until the call is really held gives the next check its meaning; without it, the
    // thread might not have ended simply because it had not started.
    ASSERT_TRUE(FFarm->WaitForBlockedCall(u"RDS-A", 30000));
    EXPECT_FALSE(connect.Ended());
    FFarm->ReleaseBlocked(u"RDS-A");
    ASSERT_TRUE(connect.Wait());
    EXPECT_EQ(connect.Result(), 0u);
}

TEST_F(SimFacetsTest, WmiAnswersTheOperatingSystem)
{
    std::shared_ptr<IWmiServices> services;
    // Server name and namespace are given in another case than the farm uses, and the connection
    // must still find them.
    ASSERT_EQ(FWmi.ConnectServer({u"rds-a", u"ROOT\\CIMV2", {}, {}}, services), S_OK);
    std::vector<WmiObject> objects;
    ASSERT_EQ(services->ExecQuery(u"SELECT TotalVisibleMemorySize FROM Win32_OperatingSystem", objects), S_OK);
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_TRUE(objects[0].Property(u"totalvisiblememorysize"));
    // The class reports memory in kilobytes: 16 GiB / 1024 gives 16777216.
    EXPECT_EQ(WmiValueToUInt64(*objects[0].Property(u"TotalVisibleMemorySize")), (16ull << 30) / 1024);
    EXPECT_EQ(services->ExecQuery(u"  select * from win32_operatingsystem ", objects), S_OK);
    EXPECT_EQ(objects.size(), 1u);
    EXPECT_EQ(services->ExecQuery(u"SELECT * FROM Win32_OperatingSystem WHERE Primary=True", objects), S_OK);
    EXPECT_EQ(objects.size(), 1u);
    // A condition that matches nothing is not an error: the query succeeds and the result list is
    // emptied, although the same vector held an object before.
    EXPECT_EQ(services->ExecQuery(u"SELECT * FROM Win32_OperatingSystem WHERE Primary=False", objects), S_OK);
    EXPECT_TRUE(objects.empty());

    // An unknown property or a malformed statement makes the query invalid, while only an unknown
    // class gets the class error. Callers can thus tell a typing mistake from a class that does
    // not exist.
    const std::pair<const char16_t*, HResult> queries[] = {
        {u"SELECT Nothing FROM Win32_OperatingSystem", WBEM_E_INVALID_QUERY},
        {u"SELECT * FROM Win32_Nothing", WBEM_E_INVALID_CLASS},
        {u"SELECT * FROM Win32_OperatingSystem WHERE Primary = maybe", WBEM_E_INVALID_QUERY},
        {u"DELETE FROM Win32_OperatingSystem", WBEM_E_INVALID_QUERY},
        {u"SELECT , FROM Win32_OperatingSystem", WBEM_E_INVALID_QUERY},
    };
    for (const auto& [wql, hr] : queries)
        EXPECT_EQ(services->ExecQuery(wql, objects), hr) << FromU16(wql);

    // A known class listed as missing gives success with no objects, unlike the unknown class
    // above. Callers must therefore handle an empty result as well as an error.
    FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.MissingWmiClasses = {u"Win32_OperatingSystem"}; });
    EXPECT_EQ(services->ExecQuery(u"SELECT * FROM Win32_OperatingSystem", objects), S_OK);
    EXPECT_TRUE(objects.empty());

    // services still holds the earlier connection here. The check after the two failed connects
    // shows that failure resets it, so no stale connection can be used by mistake.
    EXPECT_EQ(FWmi.ConnectServer({u"RDS-A", u"root\\nothing", {}, {}}, services), WBEM_E_INVALID_NAMESPACE);
    EXPECT_EQ(FWmi.ConnectServer({u"NOWHERE", u"root\\cimv2", {}, {}}, services), 0x800706BAu);
    EXPECT_FALSE(services);
    FFarm->InjectFault(u"RDS-A", {SimCall::WmiConnect, E_ACCESSDENIED, 0, false, 1});
    EXPECT_EQ(FWmi.ConnectServer({u"RDS-A", u"root\\cimv2", {}, {}}, services), E_ACCESSDENIED);
    EXPECT_EQ(GetLastError(), E_ACCESSDENIED);

    EXPECT_EQ(HResultMessage(0x800706BA), "The RPC server is unavailable.");
    EXPECT_EQ(HResultMessage(WBEM_E_INVALID_CLASS), "Invalid class.");
    EXPECT_EQ(HResultMessage(0x80ABCDEF), "Unknown error 0x80ABCDEF.");
    EXPECT_EQ(WmiValueToUInt64(WmiValue(std::u16string(u"16777216"))), 16777216u);
    // The text is larger than the highest 64-bit value, 18446744073709551615, so the conversion
    // gives no result instead of a wrapped number. Negative and empty values are refused likewise.
    EXPECT_FALSE(WmiValueToUInt64(WmiValue(std::u16string(u"99999999999999999999"))));
    EXPECT_FALSE(WmiValueToUInt64(WmiValue(int64_t(-1))));
    EXPECT_FALSE(WmiValueToUInt64(WmiValue()));
}

TEST_F(SimFacetsTest, RemoteRegistryServesThePhysicalMemoryList)
{
    RegKey root = 0;
    ASSERT_EQ(FRegistry.ConnectRegistry(u"\\\\RDS-A", HKEY_LOCAL_MACHINE, root), ERROR_SUCCESS);
    RegKey hardware = 0;
    RegKey key = 0;
    // Keys are opened step by step, relative to a handle already open, and the names are matched
    // without regard to case.
    ASSERT_EQ(FRegistry.OpenKey(root, u"hardware", KEY_READ, hardware), ERROR_SUCCESS);
    ASSERT_EQ(FRegistry.OpenKey(hardware, u"RESOURCEMAP\\System Resources\\Physical Memory", KEY_READ, key),
              ERROR_SUCCESS);
    uint32_t type = 0;
    uint32_t size = 0;
    // Without a buffer the query reports type and size only, which is the first half of the usual
    // two-call read.
    ASSERT_EQ(FRegistry.QueryValue(key, u".Translated", type, nullptr, size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_RESOURCE_LIST);
    const std::vector<uint8_t> expected = PhysicalMemoryResourceList(16ull << 30);
    EXPECT_EQ(size, expected.size());
    // The length of the vector is the capacity, so one byte less than needed must give "more
    // data". The size is reported even then, and the resize below relies on it.
    std::vector<uint8_t> data(size - 1);
    EXPECT_EQ(FRegistry.QueryValue(key, u".Translated", type, &data, size), ERROR_MORE_DATA);
    data.resize(size);
    ASSERT_EQ(FRegistry.QueryValue(key, u".Translated", type, &data, size), ERROR_SUCCESS);
    EXPECT_EQ(data, expected);
    EXPECT_EQ(FRegistry.QueryValue(key, u".Raw", type, nullptr, size), ERROR_FILE_NOT_FOUND);
    RegKey missing = 0;
    EXPECT_EQ(FRegistry.OpenKey(root, u"SOFTWARE\\Nothing", KEY_READ, missing), ERROR_FILE_NOT_FOUND);

    // Failures of each call.
    const std::pair<SimCall, uint32_t> faults[] = {{SimCall::RegistryConnect, ERROR_ACCESS_DENIED},
                                                   {SimCall::RegistryOpenKey, ERROR_BAD_NETPATH},
                                                   {SimCall::RegistryQueryValue, ERROR_FILE_NOT_FOUND}};
    // Each round arms one fault and walks through connect, open and query until a call fails, so
    // the result must be the code of the armed call. The fault strikes once and is used up in its
    // round.
    for (const auto& [call, code] : faults)
    {
        FFarm->InjectFault(u"RDS-A", {call, code, 0, false, 1});
        RegKey r = 0, k = 0;
        uint32_t result = FRegistry.ConnectRegistry(u"\\\\RDS-A", HKEY_LOCAL_MACHINE, r);
        if (result == ERROR_SUCCESS)
            result = FRegistry.OpenKey(r, u"HARDWARE\\RESOURCEMAP\\System Resources\\Physical Memory", KEY_READ, k);
        if (result == ERROR_SUCCESS)
            result = FRegistry.QueryValue(k, u".Translated", type, nullptr, size);
        EXPECT_EQ(result, code);
        // Closed whether or not the open succeeded; a handle that was never opened is still 0 and
        // the status is ignored. A handle left open here would break the count of 0 at the end.
        FRegistry.CloseKey(k);
        FRegistry.CloseKey(r);
    }
    EXPECT_EQ(FRegistry.ConnectRegistry(u"\\\\NOWHERE", HKEY_LOCAL_MACHINE, missing), ERROR_BAD_NETPATH);
    FFarm->EditServer(u"RDS-A", [](SimServer& s) { s.Down = true; });
    // The handle was opened while the server was up. It stays valid as a handle, so closing it
    // works afterwards, but reading through it needs the server.
    EXPECT_EQ(FRegistry.QueryValue(key, u".Translated", type, nullptr, size), ERROR_BAD_NETPATH);

    for (RegKey k : {key, hardware, root})
        EXPECT_EQ(FRegistry.CloseKey(k), ERROR_SUCCESS);
    EXPECT_EQ(FRegistry.OpenKeyCount(), 0u);
    // A handle that was closed must not be accepted a second time.
    EXPECT_EQ(FRegistry.CloseKey(root), ERROR_INVALID_HANDLE);
}

TEST(LocalRegistryApi, ReadsThisMachinesHiveByKeyHandle)
{
    // Written to the registry shared by the process, under "Software" while the read uses
    // "SOFTWARE". The key is deleted at the end so that it does not leak into other tests.
    LocalRegistry().WriteString(TRegistryHive::rhLocalMachine, "Software\\Velmora\\Korvane", "DefaultLang", "de");
    LocalRegistry().WriteDword(TRegistryHive::rhLocalMachine, "Software\\Velmora\\Korvane", "Build", 0x01020304);
    LocalRegistryApi api;
    RegKey key = 0;
    ASSERT_EQ(api.OpenKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Velmora\\Korvane", KEY_READ, key), ERROR_SUCCESS);
    uint32_t type = 0;
    uint32_t size = 0;
    // The vector is larger than the value, and size goes in as 0: the capacity comes from the
    // vector, which is cut to the bytes read.
    std::vector<uint8_t> data(16);
    ASSERT_EQ(api.QueryValue(key, u"DefaultLang", type, &data, size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // "de" is stored as UTF-16 in little-endian order with its terminator, so 3 characters give 6
    // bytes.
    EXPECT_EQ(data, (std::vector<uint8_t>{'d', 0, 'e', 0, 0, 0}));
    data.assign(4, 0);
    ASSERT_EQ(api.QueryValue(key, u"build", type, &data, size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    // The number 0x01020304 is returned with its lowest byte first.
    EXPECT_EQ(data, (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(api.QueryValue(key, u"Nothing", type, nullptr, size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(api.CloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(api.CloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS); // the predefined root stays
    RegKey remote = 0;
    // The local API serves this machine only, so a remote connect is refused without looking for
    // the host.
    EXPECT_EQ(api.ConnectRegistry(u"\\\\ELSEWHERE", HKEY_LOCAL_MACHINE, remote), ERROR_NOT_SUPPORTED);
    LocalRegistry().DeleteKey(TRegistryHive::rhLocalMachine, "Software\\Velmora");
}

TEST(PlatformFallbacks, NewFacetsFailWhileNothingIsInstalled)
{
    // This test needs a process in which no facet is installed at that moment. The value 7 shows
    // that the fallback clears the output as well as failing.
    PdhQuery query = 7;
    EXPECT_EQ(PerfCounters()->OpenQuery(query), PDH_NOT_IMPLEMENTED);
    EXPECT_EQ(query, 0u);
    EXPECT_EQ(GetLastError(), PDH_NOT_IMPLEMENTED);
    std::shared_ptr<IWmiServices> services;
    EXPECT_EQ(WmiApi()->ConnectServer({u"RDS-A", u"root\\cimv2", {}, {}}, services),
              HResultFromWin32(ERROR_NOT_SUPPORTED));
    RegKey key = 0;
    EXPECT_EQ(RegistryApi()->ConnectRegistry(u"\\\\RDS-A", HKEY_LOCAL_MACHINE, key), ERROR_NOT_SUPPORTED);
    // The three helpers sort a status by its severity. "More data" counts as a warning and not as
    // an error, so code that stops on errors alone can go on with the second call.
    EXPECT_TRUE(IsPdhError(PDH_NOT_IMPLEMENTED));
    EXPECT_TRUE(IsPdhWarning(PDH_MORE_DATA));
    EXPECT_TRUE(IsPdhSuccess(PDH_CSTATUS_NEW_DATA));
}

TEST(SimFarmFile, ReadsCounterDataAndTheNewFaults)
{
    std::string error;
    // JSON has no hexadecimal numbers, so the status is written in decimal: 3221228511 is
    // 0xC0000BDF, checked below as PDH_NO_COUNTERS. The second call name is in lower case to show
    // that case is ignored.
    auto farm = FarmFile::ParseFarm(R"({ "servers": [ { "name": "RDS-F", "users": 1,
        "perf": { "diskSizeMB": 1000, "diskFreeMB": 250, "adapters": [ { "name": "eth0", "receivedPerSec": 5, "valid": false } ],
                  "missingObjects": ["Terminal Services Session"] },
        "missingWmiClasses": ["Win32_OperatingSystem"],
        "faults": [ { "call": "PdhCollect", "error": 3221228511 }, { "call": "registryqueryvalue", "error": 5 } ] } ] })",
                                    error, std::make_shared<ManualTimeSource>());
    // A null farm means the text was refused; the error text is printed and the test stops before
    // the pointer is used.
    ASSERT_TRUE(farm) << error;
    const SimServer s = *farm->Server(u"RDS-F");
    EXPECT_EQ(s.Perf.DiskSizeMB, 1000u);
    EXPECT_EQ(s.Perf.DiskFreeMB, 250u);
    ASSERT_EQ(s.Perf.Adapters.size(), 1u);
    EXPECT_FALSE(s.Perf.Adapters[0].Valid);
    EXPECT_EQ(s.Perf.MissingObjects, std::vector<std::u16string>{u"Terminal Services Session"});
    EXPECT_EQ(s.MissingWmiClasses, std::vector<std::u16string>{u"Win32_OperatingSystem"});
    ASSERT_EQ(s.Faults.size(), 2u);
    EXPECT_EQ(s.Faults[0].Call, SimCall::PdhCollect);
    EXPECT_EQ(s.Faults[0].ErrorCode, PDH_NO_COUNTERS);
    EXPECT_EQ(s.Faults[1].Call, SimCall::RegistryQueryValue);
}
} // namespace
