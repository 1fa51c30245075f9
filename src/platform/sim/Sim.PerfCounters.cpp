/*
 * Answers performance counter calls in the style of Windows PDH from the state of a simulated
 * farm. A path is parsed and matched against two static tables, and the counter then keeps indexes
 * into them. Collecting asks each machine once through the farm, without holding FLock, and stores
 * the resulting items in the counter; the formatted reads use only those stored items. FLock
 * guards the query and counter maps, so handles are looked up again after each farm call. Callers
 * open a query, add counters, collect and then read, and a rate needs two collections before it
 * has a value.
 */
#include "Sim.PerfCounters.h"

#include "Platform.Clock.h"
#include "Platform.Errors.h"
#include "Sim.Random.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace platform::sim
{
namespace SimPerfCountersDetail
{
// What a counter reads. ServerValue, RemoteFxValue and SessionSums::Value each handle one group of
// these and answer 0 for the others, so a new entry needs a case in the function that Sample calls
// for its object's kind.
enum class Source
{
    ProcessorTime,
    AvailableBytes,
    FreeSpacePercent,
    FreeMegabytes,
    DiskWriteBytes,
    DiskReadBytes,
    DiskTime,
    DiskQueueLength,
    NetworkReceived,
    NetworkSent,
    UpTime,
    PagefileUsage,
    FxTcpRtt,
    FxTcpBandwidth,
    FxReceivedRate,
    FxSentRate,
    FxLossRate,
    FxRetransmissionRate,
    FxFecRate,
    FxOutputFps,
    FxInputFps,
    FxFrameQuality,
    FxSkippedClient,
    FxSkippedNetwork,
    FxSkippedServer,
    FxEncodingTime,
    SessionProcessorTime,
    SessionWorkingSet,
    SessionHandles,
    SessionThreads
};

// Decides which items Sample produces for an object, and whether a path must name an instance:
// every kind but None requires one.
enum class Instances
{
    None,           // the object has no instances
    Total,          // "_Total" only
    Adapters,       // the network adapters
    RemoteSessions, // active remote sessions of an "RDP-Tcp#N" station
    Sessions        // every session but the listener
};

struct ObjectDef
{
    const char16_t* Name;
    Instances Kind;
};

// One counter of an object. Object repeats the ObjectDef name as text, and FindCounter joins the
// two by that name.
struct CounterDef
{
    const char16_t* Object;
    const char16_t* Name;
    Source Value;
    bool Rate; // needs two samples of an instance
};

// An object missing here makes its rows in Counters unreachable, because Add looks up the object
// first. Counters store positions in this table, so it must not change while the program runs.
const ObjectDef Objects[] = {
    {u"Processor", Instances::Total},
    {u"Memory", Instances::None},
    {u"LogicalDisk", Instances::Total},
    {u"Network Interface", Instances::Adapters},
    {u"System", Instances::None},
    {u"Paging File", Instances::Total},
    {u"RemoteFX Network", Instances::RemoteSessions},
    {u"RemoteFX Graphics", Instances::RemoteSessions},
    {u"Terminal Services Session", Instances::Sessions},
};

// The last column marks rates: their first sample of an instance is stored without data. The other
// counters can be read after a single collection.
const CounterDef Counters[] = {
    {u"Processor", u"% Processor Time", Source::ProcessorTime, true},
    {u"Memory", u"Available Bytes", Source::AvailableBytes, false},
    {u"LogicalDisk", u"% Free Space", Source::FreeSpacePercent, false},
    {u"LogicalDisk", u"Free Megabytes", Source::FreeMegabytes, false},
    {u"LogicalDisk", u"Disk Write Bytes/sec", Source::DiskWriteBytes, true},
    {u"LogicalDisk", u"Disk Read Bytes/sec", Source::DiskReadBytes, true},
    {u"LogicalDisk", u"% Disk Time", Source::DiskTime, true},
    {u"LogicalDisk", u"Avg. Disk Queue Length", Source::DiskQueueLength, true},
    {u"Network Interface", u"Bytes Received/sec", Source::NetworkReceived, true},
    {u"Network Interface", u"Bytes Sent/sec", Source::NetworkSent, true},
    {u"System", u"System Up Time", Source::UpTime, false},
    {u"Paging File", u"% Usage", Source::PagefileUsage, false},
    {u"RemoteFX Network", u"Current TCP RTT", Source::FxTcpRtt, false},
    {u"RemoteFX Network", u"Current TCP Bandwidth", Source::FxTcpBandwidth, false},
    {u"RemoteFX Network", u"Total Received Rate", Source::FxReceivedRate, false},
    {u"RemoteFX Network", u"Total Sent Rate", Source::FxSentRate, false},
    {u"RemoteFX Network", u"Loss Rate", Source::FxLossRate, false},
    {u"RemoteFX Network", u"Retransmission Rate", Source::FxRetransmissionRate, false},
    {u"RemoteFX Network", u"FEC Rate", Source::FxFecRate, false},
    {u"RemoteFX Graphics", u"Output Frames/Second", Source::FxOutputFps, false},
    {u"RemoteFX Graphics", u"Input Frames/Second", Source::FxInputFps, false},
    {u"RemoteFX Graphics", u"Frame Quality", Source::FxFrameQuality, false},
    {u"RemoteFX Graphics", u"Frames Skipped/Second - Insufficient Client Resources", Source::FxSkippedClient, false},
    {u"RemoteFX Graphics", u"Frames Skipped/Second - Insufficient Network Resources", Source::FxSkippedNetwork, false},
    {u"RemoteFX Graphics", u"Frames Skipped/Second - Insufficient Server Resources", Source::FxSkippedServer, false},
    {u"RemoteFX Graphics", u"Average Encoding Time", Source::FxEncodingTime, false},
    {u"Terminal Services Session", u"% Processor Time", Source::SessionProcessorTime, true},
    {u"Terminal Services Session", u"Working Set", Source::SessionWorkingSet, false},
    {u"Terminal Services Session", u"Handle Count", Source::SessionHandles, false},
    {u"Terminal Services Session", u"Thread Count", Source::SessionThreads, false},
};

// The machine the calling thread connected to last: a query names no machine, so an injected
// failure of opening one is charged to it.
thread_local std::u16string LastConnectedMachine;

// The pointer leads into the static table, so it stays valid without a lock and Add can turn it
// into an index by subtraction.
const ObjectDef* FindObject(const std::u16string& name)
{
    for (const ObjectDef& o : Objects)
        if (FoldAscii(name) == FoldAscii(o.Name))
            return &o;
    return nullptr;
}

// The object has to match as well as the name, since "% Processor Time" exists under both
// "Processor" and "Terminal Services Session".
const CounterDef* FindCounter(const ObjectDef& object, const std::u16string& name)
{
    for (const CounterDef& c : Counters)
        if (FoldAscii(c.Object) == FoldAscii(object.Name) && FoldAscii(c.Name) == FoldAscii(name))
            return &c;
    return nullptr;
}

// Turns "\\SRV" into "SRV". A name of nothing but backslashes becomes empty, which ConnectMachine
// answers as no machine.
std::u16string StripBackslashes(const std::u16string& machine)
{
    size_t start = 0;
    while (start < machine.size() && machine[start] == u'\\')
        ++start;
    return machine.substr(start);
}

// The counter instance of a window station: its last "#" replaced by a blank.
std::u16string InstanceOfStation(const std::u16string& station)
{
    std::u16string instance = station;
    // "RDP-Tcp#3" becomes "RDP-Tcp 3"; a name without "#", such as "Console", stays as it is.
    const size_t hash = instance.rfind(u'#');
    if (hash != std::u16string::npos)
        instance[hash] = u' ';
    return instance;
}

// The moment of a sample, taken once per machine and collection so that all its counters there
// agree on time and variation.
struct SampleContext
{
    uint64_t Seed = 0;
    uint64_t NowFileTime = 0;
    uint64_t Second = 0;
};

// A dynamic server's rates vary from sample to sample around their set values; the factor is the
// same for the same seed, server, counter, instance and second.
double Variation(const SimServer& s, const SampleContext& ctx, const CounterDef& c, const std::u16string& instance)
{
    // A server that is not dynamic reads exactly its set values.
    if (!s.Dynamic)
        return 1;
    // The server name is folded so that its letter case cannot change the factor. Object, counter
    // and instance are in the key so that each of them varies on its own.
    const std::u16string key = FoldAscii(s.Name) + u'|' + c.Object + u'|' + c.Name + u'|' + instance;
    // The second is part of the seed: two collections within the same second get the same factor,
    // and the next second gets a new one.
    SimRandom random(StableHash(key, ctx.Seed * 0x9E3779B97F4A7C15ull + ctx.Second));
    // A set value of 1,000,000 thus reads between 600,000 and 1,400,000.
    return random.Range(0.6, 1.4);
}

// Values of the objects that describe the whole server. Only the disk rates, busy time and queue
// length vary here; the network counters are worked out in Sample, per adapter.
double ServerValue(const SimServer& s, const SampleContext& ctx, const CounterDef& c, const std::u16string& instance)
{
    const SimPerfData& p = s.Perf;
    switch (c.Value)
    {
    case Source::ProcessorTime:
        return s.Load;
    case Source::AvailableBytes:
        // Comparing first keeps the difference from falling below zero: more memory in use than
        // installed reads as 0.
        return s.PhysicalMemory > s.MemoryInUse ? double(s.PhysicalMemory - s.MemoryInUse) : 0;
    case Source::FreeSpacePercent:
        // 176128 MB free of 409600 MB gives 43. A disk size of 0 reads as 0 instead of dividing by
        // zero.
        return p.DiskSizeMB ? double(p.DiskFreeMB) * 100 / double(p.DiskSizeMB) : 0;
    case Source::FreeMegabytes:
        return double(p.DiskFreeMB);
    case Source::DiskWriteBytes:
        return p.DiskWriteBytesPerSec * Variation(s, ctx, c, instance);
    case Source::DiskReadBytes:
        return p.DiskReadBytesPerSec * Variation(s, ctx, c, instance);
    case Source::DiskTime:
        // The variation could push a busy disk past 100 percent: 80 times 1.4 is 112, which is cut
        // to 100.
        return std::min(100.0, p.DiskBusyPercent * Variation(s, ctx, c, instance));
    case Source::DiskQueueLength:
        return p.DiskQueueLength * Variation(s, ctx, c, instance);
    case Source::UpTime:
        // Both times are in FILETIME units, hence the division to get seconds. A boot time that is
        // not in the past reads as 0.
        return ctx.NowFileTime > s.BootTime ? double(ctx.NowFileTime - s.BootTime) / double(FileTimePerSecond) : 0;
    case Source::PagefileUsage:
        return p.PagefileUsagePercent;
    default:
        return 0;
    }
}

// Takes the session's own counters unchanged: no variation is applied to them, on a dynamic server
// either.
double RemoteFxValue(const SimSessionCounters& f, Source source)
{
    switch (source)
    {
    case Source::FxTcpRtt:
        return f.TcpRtt;
    case Source::FxTcpBandwidth:
        return f.TcpBandwidth;
    case Source::FxReceivedRate:
        return f.ReceivedRate;
    case Source::FxSentRate:
        return f.SentRate;
    case Source::FxLossRate:
        return f.LossRate;
    case Source::FxRetransmissionRate:
        return f.RetransmissionRate;
    case Source::FxFecRate:
        return f.FecRate;
    case Source::FxOutputFps:
        return f.OutputFps;
    case Source::FxInputFps:
        return f.InputFps;
    case Source::FxFrameQuality:
        return f.FrameQuality;
    case Source::FxSkippedClient:
        return f.FramesSkippedClient;
    case Source::FxSkippedNetwork:
        return f.FramesSkippedNetwork;
    case Source::FxSkippedServer:
        return f.FramesSkippedServer;
    case Source::FxEncodingTime:
        return f.AvgEncodingTime;
    default:
        return 0;
    }
}

// What the "Terminal Services Session" counters of one sample read: the sums over each session's
// processes, made in one pass over the processes when a sample first needs them.
class SessionSums
{
public:
    // Keeps a reference to the server, so the object must not outlive the farm call in which the
    // server is handed out.
    explicit SessionSums(const SimServer& s) : FServer(s) {}

    // A session's share of the load follows the weights its processes run with (Sim.Farm.cpp).
    double Value(uint32_t sessionId, Source source)
    {
        if (!FMade)
            Make();
        // Looked up with find so that a session without processes reads as zeros and adds no
        // entry.
        const auto found = FSums.find(sessionId);
        const Sums sums = found == FSums.end() ? Sums{} : found->second;
        switch (source)
        {
        case Source::SessionProcessorTime:
            // With a load of 30 and a session holding weight 2 of a total of 8, the session reads
            // 7.5. The check avoids dividing by zero when no process carries weight.
            return FTotalWeight > 0 ? FServer.Load * sums.Weight / FTotalWeight : 0;
        case Source::SessionWorkingSet:
            return sums.WorkingSet;
        case Source::SessionHandles:
            return sums.Handles;
        case Source::SessionThreads:
            return sums.Threads;
        default:
            return 0;
        }
    }

private:
    // Sums are kept as double because that is what an item's value holds, so no conversion is
    // needed on reading.
    struct Sums
    {
        double Weight = 0;
        double WorkingSet = 0;
        double Handles = 0;
        double Threads = 0;
    };

    void Make()
    {
        // A separate flag, since an empty FSums would not tell a server without processes from one
        // not yet summed.
        FMade = true;
        for (const auto& [pid, p] : FServer.Processes)
        {
            Sums& sums = FSums[p.SessionId];
            // Process 0 is the idle process on Windows. Its weight would shrink every session's
            // share of the load, so it is left out there, while its memory, handles and threads
            // still count for its session.
            if (pid != 0)
            {
                FTotalWeight += p.Weight;
                sums.Weight += p.Weight;
            }
            sums.WorkingSet += p.WorkingSetSize;
            sums.Handles += p.HandleCount;
            sums.Threads += p.NumberOfThreads;
        }
    }

    const SimServer& FServer;
    bool FMade = false;
    double FTotalWeight = 0;
    std::unordered_map<uint32_t, Sums> FSums;
};

// Compares with ASCII case ignored, like the path lookup, so a farm file may write the object name
// in any case.
bool IsMissing(const SimServer& s, const ObjectDef& object)
{
    for (const std::u16string& missing : s.Perf.MissingObjects)
        if (FoldAscii(missing) == FoldAscii(object.Name))
            return true;
    return false;
}

// The items of one counter: object and counter are the path's, found when the counter was added.
std::vector<SimPerfCounters::Item> Sample(const SimServer& s, const SampleContext& ctx, const ObjectDef* object,
                                          const CounterDef* counter, SessionSums& sessionSums)
{
    std::vector<SimPerfCounters::Item> items;
    // No items is a valid result: the counter still counts as sampled, and reading a single value
    // then reports a missing instance. The test for an empty list spares the name comparison on
    // servers that lack nothing.
    if (!object || !counter || (!s.Perf.MissingObjects.empty() && IsMissing(s, *object)))
        return items;
    switch (object->Kind)
    {
    case Instances::None:
        // The empty instance name matches the empty instance of a path such as
        // "\\SRV\Memory\Available Bytes" when the value is read.
        items.push_back({u"", ServerValue(s, ctx, *counter, u"")});
        break;
    case Instances::Total:
        items.push_back({u"_Total", ServerValue(s, ctx, *counter, u"_Total")});
        break;
    case Instances::Adapters:
        for (const SimNetworkAdapter& a : s.Perf.Adapters)
        {
            // Anything but the received counter is read as sent, which holds while the table has
            // just these two for adapters. A third one needs its own choice here.
            const double rate = counter->Value == Source::NetworkReceived ? a.BytesReceivedPerSec : a.BytesSentPerSec;
            // An adapter without valid data stays in the list with an error status, so the caller
            // still sees its name.
            if (a.Valid)
                items.push_back({a.Name, rate * Variation(s, ctx, *counter, a.Name)});
            else
                items.push_back({a.Name, 0, PDH_CSTATUS_INVALID_DATA});
        }
        break;
    case Instances::RemoteSessions:
        // A session that is disconnected or has no numbered station drops out of the sample, and
        // its earlier items go with the next collection.
        for (const auto& [id, session] : s.Sessions)
            if (session.Remote && session.State == WtsConnectState::Active &&
                session.WinStationName.find(u'#') != std::u16string::npos)
                items.push_back(
                    {InstanceOfStation(session.WinStationName), RemoteFxValue(session.Counters, counter->Value)});
        break;
    case Instances::Sessions:
        // Items are named after the station and not the session id, so a session without a station
        // name cannot be listed.
        for (const auto& [id, session] : s.Sessions)
            if (session.State != WtsConnectState::Listen && !session.WinStationName.empty())
                items.push_back({InstanceOfStation(session.WinStationName), sessionSums.Value(id, counter->Value)});
        break;
    }
    return items;
}

// Leaves the status in the last error as well as returning it. Each public call that returns a
// status ends through here, successes included, so no stale error remains.
PdhStatus PdhAnswer(PdhStatus status)
{
    SetLastError(status);
    return status;
}

// Writes the value in the requested type; if several are set, double wins over large and large
// over long. Returns false when the format names none of them. The large form drops the fraction,
// and the long form is clamped first because converting an out-of-range double is undefined:
// 5,000,000,000 becomes 2147483647.
bool FormatValue(double value, uint32_t format, PdhFormattedValue& out)
{
    if (format & PDH_FMT_DOUBLE)
        out.DoubleValue = value;
    else if (format & PDH_FMT_LARGE)
        out.LargeValue = int64_t(value);
    else if (format & PDH_FMT_LONG)
        out.LongValue = int32_t(std::clamp(value, -2147483648.0, 2147483647.0));
    else
        return false;
    return true;
}
char16_t FoldChar(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Orders names without building folded copies. The sort and the search in MarkFirstSamples must
// both use it, or the search would miss names.
bool LessFolded(std::u16string_view a, std::u16string_view b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char16_t x, char16_t y) { return FoldChar(x) < FoldChar(y); });
}

// Items whose instance (in any letter case) the previous sample lacked carry no data yet.
void MarkFirstSamples(const std::vector<SimPerfCounters::Item>& previous, std::vector<SimPerfCounters::Item>& items)
{
    // The views point into the strings of the previous items, which therefore must not change or
    // move until this function returns.
    std::vector<std::u16string_view> before;
    before.reserve(previous.size());
    for (const SimPerfCounters::Item& item : previous)
        before.emplace_back(item.Instance);
    std::sort(before.begin(), before.end(), LessFolded);
    for (SimPerfCounters::Item& item : items)
    {
        const auto found = std::lower_bound(before.begin(), before.end(), item.Instance, LessFolded);
        // The search gives the first name not less than the wanted one; it is the same name only
        // if the wanted one is not less either.
        if (found == before.end() || LessFolded(item.Instance, *found))
        {
            // Only the name's presence counts, not the earlier status. An instance marked here in
            // one collection is found in the next, and then keeps the value and status Sample gave
            // it.
            item.Value = 0;
            item.Status = PDH_CSTATUS_INVALID_DATA;
        }
    }
}
} // namespace SimPerfCountersDetail

using namespace SimPerfCountersDetail;

// Splits "\\SRV\LogicalDisk(_Total)\% Free Space" into machine, object, instance and counter. The
// machine may be absent, leaving its field empty. When the result is false, path may be partly
// filled and must not be used.
bool SimPerfCounters::ParsePath(const std::u16string& text, Path& path)
{
    path = Path{};
    size_t start = 0;
    if (text.compare(0, 2, u"\\\\") == 0)
    {
        const size_t end = text.find(u'\\', 2);
        // Refuses a path that ends after the machine and one whose machine name is empty.
        if (end == std::u16string::npos || end == 2)
            return false;
        path.Machine = text.substr(2, end - 2);
        // From here on start is the backslash in front of the object, with or without a machine.
        start = end;
    }
    // The counter follows the last backslash; instance names may hold backslashes themselves.
    const size_t last = text.rfind(u'\\');
    // Needs two distinct backslashes, before the object and before the counter, and at least one
    // character after the second.
    if (start >= text.size() || text[start] != u'\\' || last == start || last + 1 >= text.size())
        return false;
    path.Counter = text.substr(last + 1);
    std::u16string objectPart = text.substr(start + 1, last - start - 1);
    // The first "(" opens the instance and the last character must close it, so an instance name
    // may itself hold parentheses: "X(a(b))" gives "a(b)".
    const size_t open = objectPart.find(u'(');
    if (open != std::u16string::npos)
    {
        if (objectPart.back() != u')' || open == 0)
            return false;
        // For "LogicalDisk(_Total)" open is 11 and the size 19, so 6 characters are taken:
        // "_Total".
        path.Instance = objectPart.substr(open + 1, objectPart.size() - open - 2);
        // Kept apart from the name so that "X()" still differs from "X"; Add checks it against the
        // object's kind.
        path.HasInstance = true;
        objectPart.resize(open);
    }
    path.Object = objectPart;
    return !path.Object.empty();
}

PdhStatus SimPerfCounters::ConnectMachine(const std::u16string& machine)
{
    const std::u16string name = StripBackslashes(machine);
    // Remembered before the call is served, so a failed connection also decides which machine the
    // thread's next OpenQuery is charged to. An empty name clears it.
    LastConnectedMachine = name;
    if (name.empty())
        return PdhAnswer(PDH_CSTATUS_NO_MACHINE); // the farm has no counters of this machine
    return PdhAnswer(FFarm->ServeCall(name, SimCall::PdhConnectMachine, PDH_CSTATUS_NO_MACHINE,
                                      [](SimServer&, uint32_t injected) { return injected; }));
}

PdhStatus SimPerfCounters::OpenQuery(PdhQuery& query)
{
    query = 0;
    // A local call: an unreachable machine does not keep a query from opening.
    const PdhStatus status = LastConnectedMachine.empty()
                                 ? 0
                                 : FFarm->ServeCall(LastConnectedMachine, SimCall::PdhOpenQuery, 0,
                                                    [](SimServer&, uint32_t injected) { return injected; });
    // Only errors stop here; a warning still opens the query and is returned with the handle.
    if (IsPdhError(status))
        return PdhAnswer(status);
    std::lock_guard guard(FLock);
    // Queries and counters draw from the same sequence, so a handle of one kind is never valid as
    // the other.
    query = FNextHandle++;
    // The lookup itself creates the query's entry, with an empty list of counters.
    FQueries[query];
    return PdhAnswer(status);
}

PdhStatus SimPerfCounters::AddEnglishCounter(PdhQuery query, const std::u16string& path, PdhCounter& counter)
{
    return Add(query, path, counter, SimCall::PdhAddEnglishCounter);
}

// The farm's servers speak English: a path in the machine's own language is the same path.
PdhStatus SimPerfCounters::AddCounter(PdhQuery query, const std::u16string& path, PdhCounter& counter)
{
    return Add(query, path, counter, SimCall::PdhAddCounter);
}

// Checks the query, asks the server without the lock, then registers the counter under it. The
// call argument only selects which injected fault applies.
PdhStatus SimPerfCounters::Add(PdhQuery query, const std::u16string& text, PdhCounter& counter, SimCall call)
{
    counter = 0;
    {
        // An unknown handle is answered before the machine is asked. The lock ends with this block
        // because a served call can take long and would hold up all other queries.
        std::lock_guard guard(FLock);
        if (!FQueries.count(query))
            return PdhAnswer(PDH_INVALID_HANDLE);
    }
    Path where;
    if (!ParsePath(text, where))
        return PdhAnswer(PDH_CSTATUS_BAD_COUNTERNAME);
    if (where.Machine.empty())
        return PdhAnswer(PDH_CSTATUS_NO_MACHINE);
    // The lookup needs no server, but its failure is reported only inside the call, so an
    // unreachable machine is answered as such even for an unknown object.
    const ObjectDef* object = FindObject(where.Object);
    const CounterDef* def = object ? FindCounter(*object, where.Counter) : nullptr;

    // Tells success from failure apart from the status, which may be a nonzero warning for a
    // counter that is added.
    bool added = false;
    const PdhStatus status = FFarm->ServeCall(where.Machine, call, PDH_CSTATUS_NO_MACHINE,
                                              [&](SimServer& s, uint32_t injected)
                                              {
                                                  if (IsPdhError(injected))
                                                      return injected;
                                                  if (!object)
                                                      return PDH_CSTATUS_NO_OBJECT;
                                                  if (IsMissing(s, *object))
                                                      return PDH_CSTATUS_NO_OBJECT;
                                                  if (!def)
                                                      return PDH_CSTATUS_NO_COUNTER;
                                                  // Refuses both mismatches: "Memory(_Total)", which
                                                  // has an instance too many, and "Processor" without
                                                  // one. Whether the named instance exists is not
                                                  // checked here; that shows when the value is read.
                                                  if (where.HasInstance != (object->Kind != Instances::None))
                                                      return PDH_CSTATUS_BAD_COUNTERNAME;
                                                  added = true;
                                                  return injected;
                                              });
    if (!added)
        return PdhAnswer(status);

    std::lock_guard guard(FLock);
    // The query may have been closed by another thread during the farm call, so it is looked up
    // again before anything is stored.
    auto owner = FQueries.find(query);
    if (owner == FQueries.end())
        return PdhAnswer(PDH_INVALID_HANDLE);
    counter = FNextHandle++;
    Counter& state = FCounters[counter];
    state.Query = query;
    state.Where = where;
    state.Rate = def->Rate;
    // The positions in the static tables, which CollectQueryData turns back into pointers.
    state.Object = int(object - Objects);
    state.Definition = int(def - Counters);
    owner->second.push_back(counter);
    return PdhAnswer(status);
}

PdhStatus SimPerfCounters::RemoveCounter(PdhCounter counter)
{
    std::lock_guard guard(FLock);
    auto found = FCounters.find(counter);
    if (found == FCounters.end())
        return PdhAnswer(PDH_INVALID_HANDLE);
    // The owning query exists as long as the counter does, because CloseQuery removes both under
    // one lock. The handle must leave this list too, since collecting expects a counter behind
    // each entry.
    auto& list = FQueries[found->second.Query];
    list.erase(std::remove(list.begin(), list.end(), counter), list.end());
    FCounters.erase(found);
    return PdhAnswer(0);
}

// Groups the query's counters by machine, samples each machine in one farm call, and stores the
// results under the lock. One failing machine does not stop the others: their samples are stored
// even when the call as a whole returns an error.
PdhStatus SimPerfCounters::CollectQueryData(PdhQuery query)
{
    // The counters by machine, taken under the lock; the farm is asked without it.
    // What a sample of a counter reads: its object and counter definitions (static, found when the
    // counter was added), so that the farm is asked without the lock.
    using Definitions = std::pair<const ObjectDef*, const CounterDef*>;
    // The key is the folded name, so paths that spell a machine in different cases share one call.
    // The map's order also fixes the order in which machines are asked, and so which error comes
    // first.
    std::map<std::u16string, std::vector<std::pair<PdhCounter, Definitions>>> byMachine;
    {
        std::lock_guard guard(FLock);
        auto found = FQueries.find(query);
        if (found == FQueries.end())
            return PdhAnswer(PDH_INVALID_HANDLE);
        if (found->second.empty())
            return PdhAnswer(PDH_NO_DATA);
        // A query's counters name one machine as a rule: its name is folded once.
        const std::u16string* lastMachine = nullptr;
        // Stays valid while other machines are added, because inserting into a std::map moves no
        // existing element.
        std::vector<std::pair<PdhCounter, Definitions>>* lastList = nullptr;
        for (PdhCounter h : found->second)
        {
            const Counter& counter = FCounters.at(h);
            if (!lastMachine || *lastMachine != counter.Where.Machine)
            {
                lastMachine = &counter.Where.Machine;
                lastList = &byMachine[FoldAscii(counter.Where.Machine)];
            }
            lastList->emplace_back(h, Definitions{counter.Object >= 0 ? &Objects[counter.Object] : nullptr,
                                                  counter.Definition >= 0 ? &Counters[counter.Definition] : nullptr});
        }
    }

    PdhStatus error = 0;
    PdhStatus warning = 0;
    bool anyData = false;
    for (const auto& entry : byMachine)
    {
        // Named references, not a structured binding: lambdas may not capture bindings before C++20's fix.
        const auto& machine = entry.first;
        const auto& counters = entry.second;
        // Stays false when the farm does not let the call get to the server, which the status
        // alone would not tell from an injected failure.
        bool reached = false;
        std::vector<std::vector<Item>> samples;
        const PdhStatus status = FFarm->ServeCall(
            machine, SimCall::PdhCollect, PDH_CSTATUS_NO_MACHINE,
            [&](SimServer& s, uint32_t injected)
            {
                reached = true;
                if (IsPdhError(injected))
                    return injected;
                SampleContext ctx;
                ctx.Seed = FFarm->Seed();
                ctx.NowFileTime = FFarm->NowFileTime();
                // Whole seconds: 12,999 ms gives 12.
                ctx.Second = FFarm->ElapsedMs() / 1000;
                // Shared by all counters of this machine, so the processes are summed at most once
                // per collection.
                SessionSums sessionSums(s);
                samples.reserve(counters.size());
                for (const auto& [handle, definitions] : counters)
                    samples.push_back(Sample(s, ctx, definitions.first, definitions.second, sessionSums));
                return injected;
            });
        std::lock_guard guard(FLock);
        if (!reached)
        {
            // The machine is gone: the collection fails as a remote one does when the machine no longer
            // answers (a warning would let the caller take the empty counters as read), and its
            // counters lose their samples and start over when it is back.
            if (error == 0)
                error = PDH_CANNOT_CONNECT_MACHINE;
            for (const auto& [handle, definitions] : counters)
            {
                // The lock was free during the farm call, so a counter may have been removed
                // meanwhile; it is skipped.
                auto c = FCounters.find(handle);
                if (c == FCounters.end())
                    continue;
                // With no earlier items, the next collection marks every instance of a rate as a
                // first sample again.
                c->second.Samples = 0;
                c->second.Latest.clear();
                c->second.NoDataStatus = PDH_CSTATUS_NO_MACHINE;
            }
            continue;
        }
        // Here the server was reached but the call failed. Unlike with a machine that is gone, the
        // counters keep their last samples and can still be read.
        if (IsPdhError(status))
        {
            if (error == 0)
                error = status;
            continue;
        }
        if (IsPdhWarning(status) && warning == 0)
            warning = status;
        anyData = true;
        // samples was filled in the order of counters, so the same index pairs a counter with its
        // items.
        for (size_t i = 0; i < counters.size(); ++i)
        {
            auto c = FCounters.find(counters[i].first);
            if (c == FCounters.end())
                continue;
            Counter& state = c->second;
            std::vector<Item>& items = samples[i];
            // A rate needs the instance in the sample before.
            if (state.Rate)
                MarkFirstSamples(state.Latest, items);
            // Must follow the marking, which still reads the items being replaced.
            state.Latest = std::move(items);
            state.NoDataStatus = PDH_CSTATUS_INVALID_DATA;
            ++state.Samples;
        }
    }
    if (error != 0)
        return PdhAnswer(error);
    if (!anyData)
        return PdhAnswer(PDH_NO_DATA);
    return PdhAnswer(warning);
}

// Reads one instance from the last sample without asking the farm. On missing data the return is
// PDH_INVALID_DATA and CStatus tells why: no sample yet, instance gone, or the item's own status.
PdhStatus SimPerfCounters::GetFormattedCounterValue(PdhCounter counter, uint32_t format, PdhFormattedValue& value)
{
    value = PdhFormattedValue{};
    std::lock_guard guard(FLock);
    auto found = FCounters.find(counter);
    if (found == FCounters.end())
        return PdhAnswer(PDH_INVALID_HANDLE);
    const Counter& state = found->second;
    // A wildcard stands for many instances and has no single value; GetFormattedCounterArray
    // serves it.
    if (state.Where.Instance == u"*")
        return PdhAnswer(PDH_INVALID_ARGUMENT);
    if (state.Samples == 0)
    {
        value.CStatus = state.NoDataStatus;
        return PdhAnswer(PDH_INVALID_DATA);
    }
    const std::u16string wanted = FoldAscii(state.Where.Instance);
    auto item = std::find_if(state.Latest.begin(), state.Latest.end(),
                             [&](const Item& i) { return FoldAscii(i.Instance) == wanted; });
    // Happens when a session or adapter of that name was not in the last sample, for example after
    // a disconnect.
    if (item == state.Latest.end())
    {
        value.CStatus = PDH_CSTATUS_NO_INSTANCE;
        return PdhAnswer(PDH_INVALID_DATA);
    }
    value.CStatus = item->Status;
    if (item->Status != PDH_CSTATUS_VALID_DATA)
        return PdhAnswer(PDH_INVALID_DATA);
    // The format is judged last, so missing data is reported before a bad format; the array call
    // checks the format first.
    if (!FormatValue(item->Value, format, value))
        return PdhAnswer(PDH_INVALID_ARGUMENT);
    return PdhAnswer(0);
}

// Meant to be called twice, like its PDH counterpart: first without items to learn the size, then
// with a buffer of that size. A collection in between can enlarge the sample, and the second call
// then asks for more again.
PdhStatus SimPerfCounters::GetFormattedCounterArray(PdhCounter counter, uint32_t format, uint32_t& bufferSize,
                                                    uint32_t& itemCount, std::vector<PdhFormattedItem>* items)
{
    std::lock_guard guard(FLock);
    auto found = FCounters.find(counter);
    if (found == FCounters.end())
        return PdhAnswer(PDH_INVALID_HANDLE);
    const Counter& state = found->second;
    if (!(format & (PDH_FMT_DOUBLE | PDH_FMT_LARGE | PDH_FMT_LONG)))
        return PdhAnswer(PDH_INVALID_ARGUMENT);
    if (state.Samples == 0)
        return PdhAnswer(PDH_INVALID_DATA);
    uint32_t needed = 0;
    // Each item counts its fixed part plus the name with its terminator at 2 bytes a character, so
    // "_Total" adds 14 bytes.
    for (const Item& item : state.Latest)
        needed += PdhArrayItemBytes + uint32_t(item.Instance.size() + 1) * 2;
    // Saved before bufferSize is overwritten with the needed size, which the caller gets on
    // success too.
    const uint32_t capacity = bufferSize;
    bufferSize = needed;
    itemCount = uint32_t(state.Latest.size());
    // A sample without instances is a success with zero items, not a request for a larger buffer.
    if (needed == 0)
    {
        if (items)
            items->clear();
        return PdhAnswer(0);
    }
    if (!items || capacity < needed)
        return PdhAnswer(PDH_MORE_DATA);
    items->clear();
    for (const Item& item : state.Latest)
    {
        PdhFormattedItem out;
        out.InstanceName = item.Instance;
        out.Value.CStatus = item.Status;
        // Items without data stay in the result with their status and no value. The outcome of
        // FormatValue needs no check, as the format was tested above.
        if (item.Status == PDH_CSTATUS_VALID_DATA)
            FormatValue(item.Value, format, out.Value);
        items->push_back(std::move(out));
    }
    return PdhAnswer(0);
}

PdhStatus SimPerfCounters::CloseQuery(PdhQuery query)
{
    std::lock_guard guard(FLock);
    auto found = FQueries.find(query);
    if (found == FQueries.end())
        return PdhAnswer(PDH_INVALID_HANDLE);
    // The counters go with their query; left behind, they could no longer be collected, and
    // removing one would create an entry for the closed query.
    for (PdhCounter h : found->second)
        FCounters.erase(h);
    FQueries.erase(found);
    return PdhAnswer(0);
}

size_t SimPerfCounters::OpenQueryCount() const
{
    std::lock_guard guard(FLock);
    return FQueries.size();
}

// Counts the counters of all open queries together.
size_t SimPerfCounters::CounterCount() const
{
    std::lock_guard guard(FLock);
    return FCounters.size();
}
} // namespace platform::sim
