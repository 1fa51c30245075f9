// The performance counters of the simulated farm's servers (the IPerfCounters facet).
//
// Objects and counters served, per server:
//   Processor(_Total): % Processor Time (the server's load)
//   Memory: Available Bytes (physical memory minus memory in use)
//   LogicalDisk(_Total): % Free Space, Free Megabytes, Disk Write Bytes/sec, Disk Read Bytes/sec,
//     % Disk Time, Avg. Disk Queue Length
//   Network Interface(<adapter>): Bytes Received/sec, Bytes Sent/sec (an adapter may report
//     invalid data: its item carries that status)
//   System: System Up Time (seconds since boot)
//   Paging File(_Total): % Usage
//   RemoteFX Network and RemoteFX Graphics: one instance per active remote session whose window
//     station is "RDP-Tcp#N", named "RDP-Tcp N", with the session's RemoteFX values
//   Terminal Services Session: one instance per session but the listener, named after its window
//     station with the last "#" replaced by a blank ("Services", "Console", "RDP-Tcp 5"):
//     % Processor Time (the session's share of the load), Working Set, Handle Count, Thread Count
//     (sums over its processes)
// Rate counters (per second, percent of time, queue length, a session's processor time) give valid
// data only from the second sample of an instance. Missing objects, latency, hangs and failing
// calls are injected per server (SimPerfData::MissingObjects, SimFarm::InjectFault with the
// Pdh... calls; a fault with a warning status lets the call succeed with that status). Collecting
// from a machine that is down or unreachable fails with PDH_CANNOT_CONNECT_MACHINE.
#pragma once

#include "Platform.PerfCounters.h"
#include "Sim.Farm.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace platform::sim
{
class SimPerfCounters : public IPerfCounters
{
public:
    explicit SimPerfCounters(std::shared_ptr<SimFarm> farm) : FFarm(std::move(farm)) {}

    PdhStatus ConnectMachine(const std::u16string& machine) override;
    PdhStatus OpenQuery(PdhQuery& query) override;
    PdhStatus AddEnglishCounter(PdhQuery query, const std::u16string& path, PdhCounter& counter) override;
    PdhStatus AddCounter(PdhQuery query, const std::u16string& path, PdhCounter& counter) override;
    PdhStatus RemoveCounter(PdhCounter counter) override;
    PdhStatus CollectQueryData(PdhQuery query) override;
    PdhStatus GetFormattedCounterValue(PdhCounter counter, uint32_t format, PdhFormattedValue& value) override;
    PdhStatus GetFormattedCounterArray(PdhCounter counter, uint32_t format, uint32_t& bufferSize, uint32_t& itemCount,
                                       std::vector<PdhFormattedItem>* items) override;
    PdhStatus CloseQuery(PdhQuery query) override;

    size_t OpenQueryCount() const;
    size_t CounterCount() const;

    // A counter path taken apart: "\\machine\Object(Instance)\Counter".
    struct Path
    {
        std::u16string Machine; // without the leading backslashes; empty for a local path
        std::u16string Object;
        std::u16string Instance; // "*" for every instance; empty when the path names none
        bool HasInstance = false;
        std::u16string Counter;
    };
    static bool ParsePath(const std::u16string& text, Path& path);

    struct Item
    {
        std::u16string Instance;
        double Value = 0;
        PdhStatus Status = PDH_CSTATUS_VALID_DATA;
    };

private:
    struct Counter
    {
        PdhQuery Query = 0;
        Path Where;
        int Object = -1;     // the index of its object definition
        int Definition = -1; // the index of its counter definition
        bool Rate = false;
        uint32_t Samples = 0;
        PdhStatus NoDataStatus = PDH_CSTATUS_INVALID_DATA; // the status while there is no sample
        std::vector<Item> Latest; // the last sample; a rate's instance needs to be in it for data
    };

    PdhStatus Add(PdhQuery query, const std::u16string& path, PdhCounter& counter, SimCall call);

    std::shared_ptr<SimFarm> FFarm;
    mutable std::mutex FLock;
    std::map<PdhQuery, std::vector<PdhCounter>> FQueries;
    std::map<PdhCounter, Counter> FCounters;
    uint64_t FNextHandle = 0x10000;
};
} // namespace platform::sim
