#include "WTS.KPI.Cards.h"

#include "Common.Dialogs.TaskPrompt.h"
#include "Common.Format.h"
#include "Common.FormatUtils.h"
#include "Common.Graphics.h"
#include "Common.Math.h"
#include "Common.TimeUtils.h"
#include "Common.UnicodeText.h"
#include "General.Manager.h"
#include "LangChanger.Core.h"
#include "WTS.Servers.h"
#include "WTS.TextKeys.h"
#include "WTS.Utils.h"

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

// The avalanche step of MurmurHash3, so that the low bits the tables index by depend on every input bit;
// never 0, which marks an empty slot.
inline uint64_t Finalized(uint64_t hash)
{
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return hash | 1;
}

// A set of distinct 64-bit values, kept as their finalized hashes in one array: a probe touches one
// cache line, and the slots are kept between passes, so a pass allocates nothing once the set has grown to
// the farm's size. Two values count once only when their finalized hashes are equal, which for distinct
// values happens with a chance of about 2^-63 per pair.
//
// At 100,000 values the array outgrows the caches and a probe waits for memory: each value's slot is
// prefetched when it is added and the value goes in a few values later, so the waits overlap. Flush puts
// the last ones in; Count is read after it.
class TKPIHashSet
{
public:
    void Clear()
    {
        std::fill(FSlots.begin(), FSlots.end(), 0);
        FCount = 0;
        FPending = 0;
    }
    int32_t Count() const
    {
        Q_ASSERT(FPending == 0);
        return FCount;
    }
    void Add(uint64_t value)
    {
        const uint64_t hash = Finalized(value);
        if (!FSlots.empty())
            __builtin_prefetch(&FSlots[hash & (FSlots.size() - 1)]);
        if (FPending == Lookahead)
            Insert(FQueue[FNext]);
        else
            ++FPending;
        FQueue[FNext] = hash;
        FNext = (FNext + 1) % Lookahead;
    }
    void Flush()
    {
        for (; FPending > 0; --FPending)
            Insert(FQueue[(FNext + Lookahead - FPending) % Lookahead]);
    }

private:
    static constexpr int Lookahead = 16;

    void Insert(uint64_t hash)
    {
        if (2 * (FCount + 1) > int32_t(FSlots.size()))
            Grow();
        const size_t mask = FSlots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask)
        {
            if (FSlots[i] == hash)
                return;
            if (FSlots[i] == 0)
            {
                FSlots[i] = hash;
                ++FCount;
                return;
            }
        }
    }

    void Grow()
    {
        std::vector<uint64_t> old;
        old.swap(FSlots);
        FSlots.assign(std::max<size_t>(64, old.size() * 2), 0);
        const size_t mask = FSlots.size() - 1;
        for (uint64_t hash : old)
        {
            if (hash == 0)
                continue;
            size_t i = hash & mask;
            while (FSlots[i] != 0)
                i = (i + 1) & mask;
            FSlots[i] = hash;
        }
    }

    std::vector<uint64_t> FSlots;
    int32_t FCount = 0;
    std::array<uint64_t, Lookahead> FQueue{};
    int FNext = 0;
    int FPending = 0;
};

// The distinct texts of the farm compared without regard to ASCII case, kept as their case-folded keys
// (CaseFoldedTextKey) finalized as TKPIHashSet keeps them: each server's part brings its own distinct keys and
// the farm counts how many servers hold each, so a server whose lists change takes back its old keys and
// brings its new ones without the others being read. Two different texts would have to share all 64 bits to
// be counted once (about one chance in 10^10 at 100,000 texts).
class TKPITextCounts
{
public:
    int32_t Count() const { return int32_t(FHolders.size()); }
    void Add(const std::vector<uint64_t>& keys)
    {
        for (uint64_t key : keys)
            ++FHolders[key];
    }
    void Remove(const std::vector<uint64_t>& keys)
    {
        for (uint64_t key : keys)
            if (const auto it = FHolders.find(key); it != FHolders.end() && --it->second == 0)
                FHolders.erase(it);
    }
    void Clear() { FHolders.clear(); }

private:
    std::unordered_map<uint64_t, int32_t> FHolders; // finalized key, servers holding it
};

// The distinct session ids of one server's processes, in a small table reused for every server (it stays
// in the first-level cache); a new server starts a new generation instead of clearing the table.
class TKPIServerSessions
{
public:
    void Start(qsizetype processes)
    {
        size_t size = 64;
        while (size < size_t(2 * processes))
            size *= 2;
        if (size > FIds.size())
        {
            FIds.assign(size, 0);
            FStamps.assign(size, 0);
            FGeneration = 0;
        }
        if (++FGeneration == 0)
        {
            std::fill(FStamps.begin(), FStamps.end(), 0);
            FGeneration = 1;
        }
        FMask = FIds.size() - 1;
    }
    // True the first time the id is seen since Start.
    bool Insert(uint32_t id)
    {
        for (size_t i = (id * 2654435761u) & FMask;; i = (i + 1) & FMask)
        {
            if (FStamps[i] != FGeneration)
            {
                FStamps[i] = FGeneration;
                FIds[i] = id;
                return true;
            }
            if (FIds[i] == id)
                return false;
        }
    }

private:
    std::vector<uint32_t> FIds;
    std::vector<uint32_t> FStamps;
    uint32_t FGeneration = 0;
    size_t FMask = 0;
};

namespace WTSKPIUnit
{
constexpr double KB = 1024.0;
constexpr double MB = 1048576.0;
constexpr double GB = 1073741824.0;
constexpr double Missing = -1;

// Total rule: the first contribution replaces the -1, later ones add.
void AddTotal(double& field, double value)
{
    field = field < 0 ? value : field + value;
}

int64_t MillisecondsSince(TDateTime time, TDateTime now)
{
    if (time == 0 || time > now)
        return 0;
    return MillisecondsBetween(now, time);
}

bool SameValue(double a, double b)
{
    return std::fabs(a - b) <= std::max(1e-12, 1e-12 * std::min(std::fabs(a), std::fabs(b)));
}

// The offset of local time from UTC now, in days.
double LocalOffsetDays()
{
    return LocalNow().offsetFromUtc() / 86400.0;
}

QString LocalClockText(TDateTime utc)
{
    return DateTimeToQDateTime(utc + LocalOffsetDays()).toString(QStringLiteral("hh:mm"));
}

// The pass reads every session and process once, each from its own heap block: left to the hardware,
// every entity would wait for memory one load after another. The records are fetched this many entities
// ahead. No text is read: the entities keep their texts' keys just before their records.
constexpr size_t RecordsAhead = 16;
constexpr ptrdiff_t KeysBefore = 2 * sizeof(uint64_t);

Q_ALWAYS_INLINE void PrefetchSpan(const void* from, size_t bytes)
{
    const char* begin = static_cast<const char*>(from);
    for (size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(begin + offset);
    __builtin_prefetch(begin + bytes - 1);
}

Q_ALWAYS_INLINE void PrefetchRecord(const TWTSUserData& d)
{
    __builtin_prefetch(reinterpret_cast<const char*>(&d) - KeysBefore);
    PrefetchSpan(&d, sizeof(TWTSSessionStats)); // the figures
    __builtin_prefetch(&d.State);
    PrefetchSpan(&d.DisconnectTime, 3 * sizeof(TDateTime));
    __builtin_prefetch(&d.ClientAddress);
}

Q_ALWAYS_INLINE void PrefetchRecord(const TWTSProcessData& d)
{
    __builtin_prefetch(reinterpret_cast<const char*>(&d) - KeysBefore);
    PrefetchSpan(&d, sizeof d);
}

template <class TEntity>
Q_ALWAYS_INLINE void PrefetchAhead(const std::vector<std::unique_ptr<TEntity>>& items, size_t i)
{
    if (i + RecordsAhead < items.size())
        PrefetchRecord(items[i + RecordsAhead]->Data());
}

// The values the reads yield for one entity; a read that does not apply leaves its bit clear.
struct TKPIValues
{
    static_assert(KPIReadCount <= 64);
    std::array<double, KPIReadCount> Value{};
    uint64_t Applies = 0;

    void Put(TKPIRead read, double value)
    {
        Value[size_t(read)] = value;
        Applies |= uint64_t(1) << int(read);
    }
    bool Has(TKPIRead read) const { return (Applies >> int(read)) & 1; }
};

// The values of one online server.
Q_ALWAYS_INLINE void ReadServer(const TWTServer& server, TKPIValues& v)
{
    using R = TKPIRead;
    const TWTSServerData& sd = server.Data();
    const bool counters = sd.CountersValid;
    const TWTSUserList* users = server.CurrentUserList();
    if (users)
    {
        v.Put(R::krSessionsOnServer, double(users->Count()));
        v.Put(R::krServerRDPMBs, (sd.RDPReceivedRate + sd.RDPSendRate) / MB);
    }
    if (const TWTSProcessList* processes = server.CurrentProcessList())
        v.Put(R::krProcessesOnServer, double(processes->Count()));
    if (std::fabs(sd.MemoryUsagePercent) > 1e-12)
    {
        v.Put(R::krServerMemory, sd.MemoryUsagePercent);
        v.Put(R::krServerMemoryBytes, double(int64_t(sd.MemoryUsage)));
    }
    if (sd.MedianConnectionQualityScore > 0)
        v.Put(R::krConnectionQuality, sd.MedianConnectionQualityScore);
    if (sd.AvgTcpRtt > 0)
        v.Put(R::krServerRtt, sd.AvgTcpRtt);
    if (sd.MemoryAvailable > 0)
        v.Put(R::krMemoryHeadroomGB, sd.MemoryAvailable / GB);
    if (!counters)
        return;
    v.Put(R::krServerCPU, sd.CPUUsage);
    if (sd.DiskFreeValid)
    {
        v.Put(R::krDiskFreePercent, sd.DiskFreeSpacePercent);
        v.Put(R::krDiskFreeBytes, double(RoundHalfEven(double(sd.DiskFreeMB) * MB)));
        v.Put(R::krDiskFreeGB, RoundHalfEven(double(sd.DiskFreeMB) * 100000000.0 / 10240000.0) / 10000.0);
    }
    v.Put(R::krDiskBusy, sd.DiskBusyPercent);
    v.Put(R::krDiskQueue, sd.DiskQueueLength);
    v.Put(R::krPagefile, sd.PagefileUsagePercent);
    v.Put(R::krDiskReadMBs, sd.LogicalDiskReadSpeed / MB);
    v.Put(R::krDiskWriteMBs, sd.LogicalDiskWriteSpeed / MB);
    if (sd.MemoryTotal > 0)
        v.Put(R::krMemoryUsedGB, sd.MemoryUsage / GB);
    v.Put(R::krMemoryFreeGB, sd.MemoryAvailable / GB);
    v.Put(R::krNetworkMBs, (sd.NetworkBytesReceivedSpeed + sd.NetworkBytesSentSpeed) / MB);
    if (sd.UptimeValid)
        v.Put(R::krUptimeDays, sd.SystemUptime / 86400.0);
}

// The reads whose values grow with the clock: a server's part keeps its sessions' times for them, and every
// pass reads them anew.
constexpr bool KPIReadMovesWithTime(TKPIRead read)
{
    return read == TKPIRead::krIdleMinutes || read == TKPIRead::krSessionMinutes || read == TKPIRead::krSessionHours ||
           read == TKPIRead::krDisconnectedMinutes;
}

// The three times the clock-moving reads count from: the last input of a connected session, the logon, the
// disconnection of a disconnected one.
enum class TKPITimeKind : uint8_t
{
    tkLastInput,
    tkLogon,
    tkDisconnect
};
constexpr size_t KPITimeKindCount = 3;

constexpr TKPITimeKind TimeKindOf(TKPIRead read)
{
    return read == TKPIRead::krIdleMinutes           ? TKPITimeKind::tkLastInput
           : read == TKPIRead::krDisconnectedMinutes ? TKPITimeKind::tkDisconnect
                                                     : TKPITimeKind::tkLogon;
}

// The value of a clock-moving read for a session whose column time is t, at now. It never grows as t
// grows, which is what lets a pass fold a server's sessions from their times sorted.
template <TKPIRead Read> Q_ALWAYS_INLINE double TimedValue(TDateTime t, TDateTime now)
{
    const int64_t ms = MillisecondsSince(t, now);
    if constexpr (Read == TKPIRead::krSessionHours)
        return ms / 3600000.0;
    else if constexpr (Read == TKPIRead::krDisconnectedMinutes) // whole minutes
        return std::floor(ms / 60000.0);
    else
        return ms / 60000.0;
}

// Whether the read applies to a session of its column at now: a session's age counts once it is above 0.
template <TKPIRead Read> Q_ALWAYS_INLINE bool TimedApplies(TDateTime t, TDateTime now)
{
    if constexpr (TimeKindOf(Read) == TKPITimeKind::tkLogon)
        return MillisecondsSince(t, now) > 0;
    else
        return true;
}

// A server's sessions that have one kind of time, sorted by it, oldest first and in list order among equal
// times. Each keeps the least list place of itself and every session before it, and the column the sums of
// its times in whole milliseconds, so that a head of the column yields its first session in list order and
// its sessions' summed ages without a look at each.
class TKPITimeColumn
{
public:
    struct TEntry
    {
        TDateTime Time = 0;
        uint32_t Index = 0;      // the session's place in its list
        uint32_t FirstIndex = 0; // the least place of this entry and those before it
    };

    void Clear()
    {
        FEntries.clear();
        FSumsMs.clear();
    }
    void Reserve(size_t count) { FEntries.reserve(count); }
    void Add(TDateTime time, uint32_t index) { FEntries.push_back({time, index, index}); }
    void Finish()
    {
        std::stable_sort(FEntries.begin(), FEntries.end(),
                         [](const TEntry& a, const TEntry& b) { return a.Time < b.Time; });
        FSumsMs.assign(FEntries.size() + 1, 0);
        for (size_t k = 0; k < FEntries.size(); ++k)
        {
            if (k > 0)
                FEntries[k].FirstIndex = std::min(FEntries[k].Index, FEntries[k - 1].FirstIndex);
            FSumsMs[k + 1] = FSumsMs[k] + std::round(FEntries[k].Time * MSecsPerDay);
        }
    }

    size_t Size() const { return FEntries.size(); }
    TDateTime Time(size_t k) const { return FEntries[k].Time; }
    uint32_t FirstIndexOfHead(size_t count) const { return FEntries[count - 1].FirstIndex; }
    // The ages at now, in milliseconds, of the first count entries together.
    double HeadAgesMs(size_t count, TDateTime now) const
    {
        return double(count) * std::round(now * MSecsPerDay) - FSumsMs[count];
    }
    // The length of the head of the first end entries whose times hold(time) is true of; it must be true
    // of a head and false after it.
    template <class THolds> size_t HeadWhere(size_t end, THolds&& holds) const
    {
        const auto first = FEntries.begin();
        return size_t(
            std::partition_point(first, first + ptrdiff_t(end), [&](const TEntry& e) { return holds(e.Time); }) -
            first);
    }

private:
    std::vector<TEntry> FEntries;
    // FSumsMs[k]: the first k times summed, in whole milliseconds (kept as a double: whatever times a server
    // gives, the sum never overflows, and a few milliseconds in a sum of many sessions do not count).
    std::vector<double> FSumsMs;
};

// The other values of one session; counters and memoryKnown are its server's.
Q_ALWAYS_INLINE void ReadSession(const TWTSUser& u, bool counters, bool memoryKnown, TKPIValues& v)
{
    using R = TKPIRead;
    const TWTSUserData& d = u.Data();
    const bool connected = u.IsConnected();
    if (d.CountProcesses > 0)
        v.Put(R::krSessionProcesses, d.CountProcesses);
    if (d.FrameQuality > 0)
        v.Put(R::krFrameQuality, d.FrameQuality);
    if (d.OutputFps > 0)
        v.Put(R::krOutputFps, d.OutputFps);
    if (d.LossRate > 2)
        v.Put(R::krLossy, 1);
    if (d.RetransmissionRate > 2)
        v.Put(R::krRetransmitting, 1);
    if (connected && d.SessionFlags == 0)
        v.Put(R::krLocked, 1);
    if (d.TcpRtt > 0)
        v.Put(R::krSessionRtt, d.TcpRtt);
    if (d.TcpBandwidth > 0)
        v.Put(R::krBandwidthKBs, d.TcpBandwidth / KB);
    if (d.AvgEncodingTime > 0)
        v.Put(R::krEncodingMs, d.AvgEncodingTime);
    if (d.ConnectionQualityScore > 0)
    {
        v.Put(R::krFramesDropped, d.FramesSkippedClient + d.FramesSkippedNetwork + d.FramesSkippedServer);
        if (d.ConnectionQualityScore < 50)
            v.Put(R::krPoorQuality, 1);
    }
    v.Put(R::krSessionRDPKBs, (d.RDPReceivedRate + d.RDPSendRate) / KB);
    if (counters)
        v.Put(R::krSessionCPU, d.CPUUsage);
    if (memoryKnown)
    {
        v.Put(R::krSessionMemory, d.MemoryUsagePercent);
        v.Put(R::krSessionMemoryBytes, double(int64_t(d.MemoryUsage)));
    }
}

// The values of one process; processCPU and memoryKnown are its server's.
Q_ALWAYS_INLINE void ReadProcess(const TWTSProcessData& d, bool processCPU, bool memoryKnown, TKPIValues& v)
{
    using R = TKPIRead;
    v.Put(R::krProcessMemoryGB, d.MemoryUsage / GB);
    if (processCPU)
        v.Put(R::krProcessCPU, d.CPUUsage);
    if (memoryKnown)
    {
        v.Put(R::krProcessMemory, d.MemoryUsagePercent);
        v.Put(R::krProcessMemoryBytes, double(int64_t(d.MemoryUsage)));
        v.Put(R::krPeakMemory, d.PeakMemoryUsagePercent);
        v.Put(R::krPeakBytes, double(int64_t(d.PeakWorkingSetSize)));
    }
    v.Put(R::krThreads, d.NumberOfThreads);
    v.Put(R::krHandles, d.HandleCount);
    if (d.HandleCount > 0)
        v.Put(R::krHandlesKnown, d.HandleCount);
    if (d.NumberOfThreads > 0)
        v.Put(R::krThreadsKnown, d.NumberOfThreads);
    v.Put(R::krPagefileGB, d.PagefileUsage / GB);
    v.Put(R::krPeakGB, d.PeakWorkingSetSize / GB);
}

// The text a distinct-text row counts of a session or a process, by the key the entity keeps of it,
// finalized as the farm's counts keep it.
template <TKPIRead Read> Q_ALWAYS_INLINE void AddText(const TWTSUser& u, std::vector<uint64_t>& keys)
{
    if constexpr (Read == TKPIRead::krClientAddress)
    {
        if (!u.Data().ClientAddress.isEmpty())
            keys.push_back(Finalized(u.AddressKey()));
    }
    else
    {
        static_assert(Read == TKPIRead::krDomainUser);
        keys.push_back(Finalized(u.UserKey()));
    }
}

template <TKPIRead Read> Q_ALWAYS_INLINE void AddText(const TWTSProcess& p, std::vector<uint64_t>& keys)
{
    if constexpr (Read == TKPIRead::krImage)
        keys.push_back(Finalized(p.ImageKey()));
    else
    {
        static_assert(Read == TKPIRead::krSid);
        if (!p.Data().UserSidString.isEmpty())
            keys.push_back(Finalized(p.SidKey()));
    }
}

// The list a row's entities are judged in.
TWTSKPIScope JudgedScope(TKPIList list)
{
    return list == TKPIList::klSessions
               ? TWTSKPIScope::ksUsers
               : (list == TKPIList::klProcesses ? TWTSKPIScope::ksProcesses : TWTSKPIScope::ksServers);
}

// A fold's figure before any entity.
double FoldStart(TKPIFold fold)
{
    switch (fold)
    {
    case TKPIFold::kfMaxOfZero:
    case TKPIFold::kfSum:
    case TKPIFold::kfCount:
    case TKPIFold::kfDistinct:
        return 0;
    default:
        return Missing;
    }
}

// A card's band as the pass judges it: the verdict rule of the catalogue on plain fields, so that judging
// an entity is two comparisons and no call.
struct TKPIJudge
{
    bool Judged = false;
    bool HigherIsBetter = false;
    double Warn = 0;
    double Bad = 0;

    bool operator==(const TKPIJudge&) const = default;

    // Whether a judged value is past the band, by KPIVerdictOf's rule (a value below 0 is unjudged, a NaN is never
    // past a threshold).
    bool Past(double value) const
    {
        return value >= 0 && (HigherIsBetter ? (value <= Bad || value <= Warn) : (value >= Bad || value >= Warn));
    }
};
using TKPIJudges = std::array<TKPIJudge, KPICardRowCount>;

// Which rows of a list a fold applies: those whose values stay while an entity does (a server's part folds
// them when its lists change; the sessions' rows that move with the clock are folded from the part's times
// at every pass), or all.
enum class TKPIRowSet : uint8_t
{
    rsSteady,
    rsAll
};

// The index of each distinct-text row among the distinct-text rows.
constexpr std::array<int, KPICardRowCount> DistinctSlots = []
{
    std::array<int, KPICardRowCount> places{};
    int next = 0;
    for (size_t i = 0; i < KPICardRowCount; ++i)
        places[i] = KPICardTable::Rows[i].Fold == TKPIFold::kfDistinct ? next++ : -1;
    return places;
}();
constexpr int DistinctRowCount = []
{
    int count = 0;
    for (const TKPICardRow& row : KPICardTable::Rows)
        count += int(row.Fold == TKPIFold::kfDistinct);
    return count;
}();
} // namespace WTSKPIUnit

// Folds by row of the card table: a pass's over the farm, or a server part's over its sessions and processes.
struct TKPIFolds
{
    std::array<double, KPICardRowCount> Folded{};
    std::array<int32_t, KPICardRowCount> Count{}; // the entities the read applied to
    std::array<int32_t, KPICardRowCount> Judged{};
    std::array<int32_t, KPICardRowCount> OverBand{};
    std::array<const void*, KPICardRowCount> Worst{};
    std::array<const TWTServer*, KPICardRowCount> WorstServer{};
    std::array<int64_t, KPICardRowCount> Companion{};

    void Start()
    {
        for (size_t i = 0; i < KPICardRowCount; ++i)
            Folded[i] = WTSKPIUnit::FoldStart(KPICardRows[i].Fold);
        Count.fill(0);
        Judged.fill(0);
        OverBand.fill(0);
        Worst.fill(nullptr);
        WorstServer.fill(nullptr);
        Companion.fill(-1);
    }
};

// The folds of one pass, by row of the card table.
struct TKPIPass : TKPIFolds
{
    std::array<int, KPICardRowCount> Card{}; // catalogue index
    WTSKPIUnit::TKPIJudges Judge{};
};

// What one server's sessions and processes fold to in the rows that stay while they do, with what the
// pass needs of them besides: kept while the server's lists keep their revisions, read as they are, and
// the pass's bands stay.
struct TKPIServerPart
{
    const TWTSUserList* Users = nullptr; // the server's current lists when the part was folded
    const TWTSProcessList* Processes = nullptr;
    uint64_t UsersRevision = 0;
    uint64_t ProcessesRevision = 0;
    uint8_t Reads = 0;   // the server's counters, memory and process CPU flags
    uint64_t Plan = 0;   // the bands' stamp
    bool Seen = false;   // met in the last walk over the servers
    bool Folded = false; // the folds were made once
    TKPIFolds Folds;
    int32_t QualityKnown = 0;
    int32_t LockKnown = 0;
    double UserTime = 0;
    double KernelTime = 0;
    std::array<WTSKPIUnit::TKPITimeColumn, WTSKPIUnit::KPITimeKindCount> Times; // the sessions by kind of time
    std::array<std::vector<uint64_t>, WTSKPIUnit::DistinctRowCount> Texts;      // finalized keys, sorted, distinct
    std::vector<uint32_t> SessionIds;                                           // of the processes, distinct
};

namespace WTSKPIUnit
{
// Row I of the card table applied to an entity of the list. The row is known when this is compiled, so its
// read, fold and judging come down to the code one would write for the card by hand; the verdict rule is
// KPIVerdictOf's (a value below 0 is unjudged, a NaN is never past a threshold). The worst entity is kept as
// it stands: its subject text is made once, after the pass.
template <TKPIList List, TKPIRowSet Set, size_t I>
Q_ALWAYS_INLINE void FoldRow(TKPIFolds& f, const TKPIJudges& judges, const TKPIValues& values, const void* entity,
                             const TWTServer* server)
{
    constexpr TKPICardRow row = KPICardTable::Rows[I];
    constexpr TKPIFold fold = row.Fold;
    constexpr bool timed = KPIReadMovesWithTime(row.Read);
    constexpr bool inSet = Set == TKPIRowSet::rsAll || !timed;
    if constexpr (row.List == List && inSet && fold != TKPIFold::kfNone && fold != TKPIFold::kfDistinct)
    {
        if (!values.Has(row.Read))
            return;
        const double value = values.Value[size_t(row.Read)];
        if constexpr (row.Judged)
        {
            const TKPIJudge& judge = judges[I];
            if (judge.Judged)
            {
                ++f.Judged[I];
                f.OverBand[I] += int32_t(judge.Past(value));
            }
        }
        [[maybe_unused]] const bool first = f.Count[I]++ == 0;
        double& folded = f.Folded[I];
        bool worst = false;
        if constexpr (fold == TKPIFold::kfMax || fold == TKPIFold::kfMaxOfZero)
            worst = value > folded;
        else if constexpr (fold == TKPIFold::kfMaxOnceSeen)
        {
            if (folded < 0)
                folded = 0;
            worst = value > folded;
        }
        else if constexpr (fold == TKPIFold::kfMin)
            worst = folded < 0 || folded > value;
        else if constexpr (fold == TKPIFold::kfSum)
            folded += value;
        else if constexpr (fold == TKPIFold::kfTotal)
            AddTotal(folded, value);
        else if constexpr (fold == TKPIFold::kfAverage)
            folded = (first ? 0.0 : folded) + value;
        else if constexpr (fold == TKPIFold::kfCount)
            folded += 1;
        if (worst)
        {
            folded = value;
            f.Worst[I] = entity;
            f.WorstServer[I] = server;
            if constexpr (row.Companion != TKPIRead::krNone)
                f.Companion[I] = int64_t(values.Value[size_t(row.Companion)]);
        }
    }
}

// Every row of the set of the list applied to one entity of it.
template <TKPIList List, TKPIRowSet Set>
Q_ALWAYS_INLINE void FoldRows(TKPIFolds& f, const TKPIJudges& judges, const TKPIValues& values, const void* entity,
                              const TWTServer* server)
{
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        (FoldRow<List, Set, I>(f, judges, values, entity, server), ...);
    }
    (std::make_index_sequence<KPICardRowCount>());
}

// A server part's fold of row I into the pass's, as if the pass had met the part's entities itself: the
// entities of a part come in a row, so the first worst one of the farm is the first worst one of the first part
// that holds it. The rows merged read values that are never below 0 where a fold starts at -1 (a minimum's
// entities are those above 0), so a part's start stands for the pass's.
template <size_t I> Q_ALWAYS_INLINE void MergeRow(TKPIFolds& pass, const TKPIFolds& part)
{
    constexpr TKPICardRow row = KPICardTable::Rows[I];
    constexpr TKPIFold fold = row.Fold;
    if constexpr ((row.List == TKPIList::klSessions || row.List == TKPIList::klProcesses) &&
                  !KPIReadMovesWithTime(row.Read) && fold != TKPIFold::kfNone && fold != TKPIFold::kfDistinct)
    {
        if (part.Count[I] == 0)
            return;
        pass.Judged[I] += part.Judged[I];
        pass.OverBand[I] += part.OverBand[I];
        const double value = part.Folded[I];
        double& folded = pass.Folded[I];
        bool worst = false;
        if constexpr (fold == TKPIFold::kfMax || fold == TKPIFold::kfMaxOfZero)
            worst = part.Worst[I] && value > folded;
        else if constexpr (fold == TKPIFold::kfMaxOnceSeen)
        {
            if (folded < 0)
                folded = 0;
            worst = part.Worst[I] && value > folded;
        }
        else if constexpr (fold == TKPIFold::kfMin)
            worst = part.Worst[I] && (folded < 0 || folded > value);
        else if constexpr (fold == TKPIFold::kfSum || fold == TKPIFold::kfCount)
            folded += value;
        else if constexpr (fold == TKPIFold::kfTotal)
            AddTotal(folded, value);
        else if constexpr (fold == TKPIFold::kfAverage)
            folded = (pass.Count[I] == 0 ? 0.0 : folded) + value;
        pass.Count[I] += part.Count[I];
        if (worst)
        {
            folded = value;
            pass.Worst[I] = part.Worst[I];
            pass.WorstServer[I] = part.WorstServer[I];
            pass.Companion[I] = part.Companion[I];
        }
    }
}

Q_ALWAYS_INLINE void MergeRows(TKPIFolds& pass, const TKPIFolds& part)
{
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        (MergeRow<I>(pass, part), ...);
    }
    (std::make_index_sequence<KPICardRowCount>());
}

// Row I of the card table, a clock-moving read of sessions, applied to a server's sessions at now, as FoldRow
// applied to each of them in list order would. The read's value never grows with its column's time, so the
// sessions it applies to are a head of the column, the greatest value is the head's first (and the worst
// session the first in list order of the head of that value), and the sessions past a band are a head of them,
// or a tail where higher is better: a few binary searches instead of a look at every session. A sum reads the
// sessions' ages from their times in whole milliseconds.
template <size_t I>
Q_ALWAYS_INLINE void FoldTimedRow(TKPIFolds& f, const TKPIJudges& judges, const TKPIServerPart& part, TDateTime now,
                                  const std::vector<std::unique_ptr<TWTSUser>>& sessions, const TWTServer* server)
{
    constexpr TKPICardRow row = KPICardTable::Rows[I];
    constexpr TKPIFold fold = row.Fold;
    if constexpr (row.List == TKPIList::klSessions && KPIReadMovesWithTime(row.Read) && fold != TKPIFold::kfNone &&
                  fold != TKPIFold::kfDistinct)
    {
        const TKPITimeColumn& column = part.Times[size_t(TimeKindOf(row.Read))];
        const auto valueOf = [&](TDateTime time) { return TimedValue<row.Read>(time, now); };
        const size_t applied =
            column.HeadWhere(column.Size(), [&](TDateTime time) { return TimedApplies<row.Read>(time, now); });
        if (applied == 0)
            return;
        if constexpr (row.Judged)
        {
            const TKPIJudge& judge = judges[I];
            if (judge.Judged)
            {
                f.Judged[I] += int32_t(applied);
                const auto over = [&](TDateTime time) { return judge.Past(valueOf(time)); };
                const auto notOver = [&](TDateTime time) { return !over(time); };
                f.OverBand[I] += int32_t(judge.HigherIsBetter ? applied - column.HeadWhere(applied, notOver)
                                                              : column.HeadWhere(applied, over));
            }
        }
        const bool first = f.Count[I] == 0;
        f.Count[I] += int32_t(applied);
        double& folded = f.Folded[I];
        if constexpr (fold == TKPIFold::kfMax || fold == TKPIFold::kfMaxOfZero || fold == TKPIFold::kfMaxOnceSeen)
        {
            if constexpr (fold == TKPIFold::kfMaxOnceSeen)
                if (folded < 0)
                    folded = 0;
            const double top = valueOf(column.Time(0));
            if (top > folded)
            {
                folded = top;
                const size_t ofTop = column.HeadWhere(applied, [&](TDateTime time) { return valueOf(time) >= top; });
                f.Worst[I] = sessions[column.FirstIndexOfHead(ofTop)].get();
                f.WorstServer[I] = server;
                static_assert(row.Companion == TKPIRead::krNone, "a clock-moving read keeps no companion");
            }
        }
        else if constexpr (fold == TKPIFold::kfSum || fold == TKPIFold::kfAverage || fold == TKPIFold::kfTotal)
        {
            static_assert(row.Read != TKPIRead::krDisconnectedMinutes, "whole minutes have no sum of times");
            constexpr double msPerUnit = row.Read == TKPIRead::krSessionHours ? 3600000.0 : 60000.0;
            const double sum = column.HeadAgesMs(applied, now) / msPerUnit;
            if constexpr (fold == TKPIFold::kfSum)
                folded += sum;
            else if constexpr (fold == TKPIFold::kfTotal)
                AddTotal(folded, sum);
            else
                folded = (first ? 0.0 : folded) + sum;
        }
        else if constexpr (fold == TKPIFold::kfCount)
            folded += double(applied);
        else
            static_assert(fold == TKPIFold::kfCount, "a clock-moving read folds to a maximum, a sum or a count");
    }
}

// Every clock-moving row of sessions applied to a server's sessions at now.
Q_ALWAYS_INLINE void FoldTimedRows(TKPIFolds& f, const TKPIJudges& judges, const TKPIServerPart& part, TDateTime now,
                                   const std::vector<std::unique_ptr<TWTSUser>>& sessions, const TWTServer* server)
{
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        (FoldTimedRow<I>(f, judges, part, now, sessions, server), ...);
    }
    (std::make_index_sequence<KPICardRowCount>());
}

// A session's times in the columns of the kinds it has: a time of 0 is none, and one that is not finite is
// left out as no age could be read from it.
Q_ALWAYS_INLINE void AddTimes(TKPIServerPart& part, const TWTSUser& u, uint32_t index)
{
    const TWTSUserData& d = u.Data();
    const auto add = [&](TKPITimeKind kind, TDateTime time)
    {
        if (time != 0 && std::isfinite(time))
            part.Times[size_t(kind)].Add(time, index);
    };
    if (u.IsConnected())
        add(TKPITimeKind::tkLastInput, d.LastInputTime);
    add(TKPITimeKind::tkLogon, d.LogonTime);
    if (u.IsDisconnected() && d.DisconnectTime > 0)
        add(TKPITimeKind::tkDisconnect, d.DisconnectTime);
}

// The distinct-text rows of the list for one entity of it.
template <TKPIList List, class TData> Q_ALWAYS_INLINE void AddTexts(TKPIServerPart& part, const TData& data)
{
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        (
            [&]
            {
                constexpr TKPICardRow row = KPICardTable::Rows[I];
                if constexpr (row.List == List && row.Fold == TKPIFold::kfDistinct)
                    AddText<row.Read>(data, part.Texts[size_t(DistinctSlots[I])]);
            }(),
            ...);
    }
    (std::make_index_sequence<KPICardRowCount>());
}
constexpr int32_t CardSizeExponent = 4; // terabytes

// A size or speed as the whole count it is written from (bytes, or bits for a speed in bits), with the base
// of its unit steps, their texts and the decimals of the user's format.
struct TKPIScaled
{
    int64_t Count;
    int32_t Base;
    const TUnitTexts* Texts;
    int32_t Decimals;
};

TKPIScaled KPIScaled(const TGeneralOptions& options, double value, TWTSKPIQuantity quantity, double scale)
{
    const int64_t count = RoundHalfEven(std::max(value, 0.0) * scale);
    if (quantity != TWTSKPIQuantity::kqSpeed)
        return {count, 1024, &SizeUnitTexts, PresetDecimals(options.SizeFormat)};
    const int32_t decimals = PresetDecimals(options.SpeedFormat);
    if (options.SpeedUnit == TSpeedUnit::suBits)
        return {count * 8, 1000, &BitRateUnitTexts, decimals};
    return {count, 1024, &ByteRateUnitTexts, decimals};
}
} // namespace WTSKPIUnit

using namespace WTSKPIUnit;

QString FormatKPIFigure(double value)
{
    value = std::max(value, 0.0);
    if (value == 0)
        return QStringLiteral("0");
    return Format(value < 10 ? QStringLiteral("%.1f") : QStringLiteral("%.0f"), {value});
}

QString FormatKPIQuantity(const TGeneralOptions& options, double value, TWTSKPIQuantity quantity, double scale)
{
    switch (quantity)
    {
    case TWTSKPIQuantity::kqSize:
        // A card holds a few digits: its size grows to the largest unit, wherever the size format stops (22.4 TB,
        // not 22,410.5 GB).
        return FormatSize(RoundHalfEven(std::max(value, 0.0) * scale), AutoUnit, PresetDecimals(options.SizeFormat),
                          CardSizeExponent);
    case TWTSKPIQuantity::kqSpeed:
    {
        // A speed grows to the largest unit as a size does (62.6 Gbps, not 62,600.0 Mbps).
        const int64_t rate = RoundHalfEven(std::max(value, 0.0) * scale);
        const int32_t decimals = PresetDecimals(options.SpeedFormat);
        return options.SpeedUnit == TSpeedUnit::suBits ? FormatSpeedBits(rate, AutoUnit, decimals, CardSizeExponent)
                                                       : FormatSpeedBytes(rate, AutoUnit, decimals, CardSizeExponent);
    }
    case TWTSKPIQuantity::kqPlain:
        break;
    }
    return FormatKPIFigure(value);
}

int KPIQuantityExponent(const TGeneralOptions& options, double value, TWTSKPIQuantity quantity, double scale)
{
    if (quantity == TWTSKPIQuantity::kqPlain)
        return 0;
    const TKPIScaled scaled = KPIScaled(options, value, quantity, scale);
    return std::min<int>(UnitExponent(scaled.Count, scaled.Base, AutoUnit), CardSizeExponent);
}

QString ShortKPIQuantity(const TGeneralOptions& options, double value, TWTSKPIQuantity quantity, double scale,
                         int exponent, QString* unit)
{
    if (quantity == TWTSKPIQuantity::kqPlain)
    {
        if (unit)
            unit->clear();
        return FormatKPIFigure(value);
    }
    const TKPIScaled scaled = KPIScaled(options, value, quantity, scale);
    if (exponent < 0)
        exponent = KPIQuantityExponent(options, value, quantity, scale);
    exponent = std::clamp<int>(exponent, 0, CardSizeExponent);
    if (unit)
        *unit = TLangChanger::T(Utf16Text((*scaled.Texts)[size_t(exponent)]));
    const double number = double(scaled.Count) / std::pow(double(scaled.Base), exponent);
    // Three digits where the number has them, no more decimals than the user's format shows, and two for a
    // number below one, which a larger unit made of a small count.
    int32_t decimals = 2;
    if (exponent == 0 || number == 0 || number >= 100)
        decimals = 0;
    else if (number >= 1)
        decimals = std::min(1, scaled.Decimals);
    return Format(NumberFormatSettings(), QStringLiteral("%.") + QString::number(decimals) + u'n', {number});
}

QString FormatKPIDuration(double minutes)
{
    if (!(minutes >= 1))
        return QStringLiteral("0");
    const int64_t whole = RoundHalfEven(minutes);
    return FormatDurationParts(MillisecondsToDuration(whole * 60000), dpDays | dpHours | dpMinutes, true);
}

QString Parenthesized(const QString& text)
{
    return text.isEmpty() ? QString() : u'(' + text + u')';
}

double PercentOf(int32_t count, int32_t total)
{
    return total <= 0 ? 0 : double(count) * 100 / total;
}

TWTSKPIAdapter::TWTSKPIAdapter(int32_t windowMinutes)
    : FWindowMinutes(windowMinutes), FPass(std::make_unique<TKPIPass>()), FSessions(std::make_unique<TKPIHashSet>()),
      FServerSessions(std::make_unique<TKPIServerSessions>()), FTextCounts(size_t(DistinctRowCount))
{
    FCompanion.fill(-1);
    for (size_t i = 0; i < KPICardRowCount; ++i)
    {
        const TKPICardRow& row = KPICardRows[i];
        const int card = KPICardIndexOf(QString::fromLatin1(row.Key));
        if (FRows[size_t(card)])
            throw EAssertionFailed(QStringLiteral("two KPI card rows for ") + KPICardKey(card));
        FRows[size_t(card)] = &row;
        FPass->Card[i] = card;
    }
    for (TWTSKPIScope scope : KPIScopes)
        for (int card : KPICardsInScope(scope))
            if (!FRows[size_t(card)])
                throw EAssertionFailed(QStringLiteral("no KPI card row for ") + KPICardKey(card));
}

TWTSKPIAdapter::~TWTSKPIAdapter() = default;

void TWTSKPIAdapter::Clear()
{
    FSamples.clear();
    ForgetReadings();
    ForgetParts();
}

void TWTSKPIAdapter::ForgetParts()
{
    FParts.clear();
    for (TKPITextCounts& counts : FTextCounts)
        counts.Clear();
}

void TWTSKPIAdapter::SetWindowMinutes(int32_t minutes)
{
    FWindowMinutes = minutes;
    if (!FSamples.empty())
        TrimWindow(FSamples.back().Time);
    ForgetReadings();
}

bool TWTSKPIAdapter::LacksFreshData(const TWTServerList* servers) const
{
    if (!servers || (!FSamples.empty() && FSamples.back().ServersReachable > 0))
        return false;
    for (const auto& server : servers->Items())
        if (server->Availability() == TServerAvailability::saOnline)
            return true;
    return false;
}

bool TWTSKPIAdapter::HoldsStaleData(const TWTServerList* servers) const
{
    if (FSamples.empty() || FSamples.back().ServersReachable == 0)
        return false;
    if (!servers)
        return true;
    for (const auto& server : servers->Items())
        if (server->Availability() == TServerAvailability::saOnline)
            return false;
    return true;
}

void TWTSKPIAdapter::TrimWindow(TDateTime time)
{
    if (FWindowMinutes > 0)
    {
        const TDateTime cutOff = time - FWindowMinutes * 60.0 / 86400.0;
        // Compared in whole milliseconds, so that a sample exactly at the cut-off stays.
        while (!FSamples.empty() && MillisecondsBetween(FSamples.front().Time, cutOff) > 0 &&
               FSamples.front().Time < cutOff)
            FSamples.pop_front();
    }
    while (int(FSamples.size()) > MaxSamples)
        FSamples.pop_front();
}

void TWTSKPIAdapter::ForgetReadings()
{
    for (int i = 0; i < KPIScopeCount; ++i)
    {
        FReadings[size_t(i)].clear();
        FCached[size_t(i)] = false;
        FCachedAll[size_t(i)] = false;
    }
}

void TWTSKPIAdapter::PlanPass(const TWTSKPIOptions& options)
{
    for (TWTSKPIScope scope : KPIScopes)
        FBands[size_t(scope)] = KPIBandsForScope(options.Strip(scope), scope);
    PlanJudges(FBands);
}

void TWTSKPIAdapter::PlanJudges(const std::array<TWTSKPIBands, KPIScopeCount>& bands)
{
    TKPIPass& pass = *FPass;
    TKPIJudges judges;
    for (size_t i = 0; i < KPICardRowCount; ++i)
    {
        const TKPICardRow& row = KPICardRows[i];
        const TGraphKPIBand& band = bands[size_t(JudgedScope(row.List))][size_t(pass.Card[i])];
        judges[i] = {row.Judged && band.Judged, KPICardHigherIsBetter(pass.Card[i]), band.Warn, band.Bad};
    }
    // New bands judge every entity anew: the parts folded under the old ones are folded again.
    if (judges != pass.Judge || FPlan == 0)
    {
        pass.Judge = judges;
        ++FPlan;
    }
    pass.Start();
}

void TWTSKPIAdapter::FoldPart(const TWTServer& server, TKPIServerPart& part)
{
    const TWTSUserList* users = server.CurrentUserList();
    const TWTSProcessList* processes = server.CurrentProcessList();
    const TWTSServerData& sd = server.Data();
    const bool counters = sd.CountersValid;
    const bool memoryKnown = sd.MemoryTotal > 0;
    const bool processCPU = sd.ProcessCPUValid;
    const uint8_t reads = uint8_t(int(counters) | int(memoryKnown) << 1 | int(processCPU) << 2);
    part.Seen = true;
    if (part.Folded && part.Plan == FPlan && part.Users == users && part.Processes == processes &&
        part.Reads == reads && (!users || part.UsersRevision == users->Revision()) &&
        (!processes || part.ProcessesRevision == processes->Revision()))
        return;
    part.Folded = true;
    part.Users = users;
    part.Processes = processes;
    part.UsersRevision = users ? users->Revision() : 0;
    part.ProcessesRevision = processes ? processes->Revision() : 0;
    part.Reads = reads;
    part.Plan = FPlan;
    for (size_t i = 0; i < size_t(DistinctRowCount); ++i)
    {
        FTextCounts[i].Remove(part.Texts[i]);
        part.Texts[i].clear();
    }
    TKPIFolds& folds = part.Folds;
    folds.Start();
    part.QualityKnown = part.LockKnown = 0;
    part.UserTime = part.KernelTime = 0;
    for (TKPITimeColumn& column : part.Times)
        column.Clear();
    part.SessionIds.clear();
    const TKPIJudges& judges = FPass->Judge;
    TKPIValues values;
    if (users)
    {
        const auto& items = users->Items();
        part.Times[size_t(TKPITimeKind::tkLogon)].Reserve(items.size());
        for (size_t i = 0; i < items.size(); ++i)
        {
            PrefetchAhead(items, i);
            const TWTSUser& u = *items[i];
            const TWTSUserData& d = u.Data();
            if (d.ConnectionQualityScore > 0)
                ++part.QualityKnown;
            if (u.IsConnected() && d.SessionFlags != -1)
                ++part.LockKnown;
            values.Applies = 0;
            ReadSession(u, counters, memoryKnown, values);
            FoldRows<TKPIList::klSessions, TKPIRowSet::rsSteady>(folds, judges, values, &u, &server);
            AddTexts<TKPIList::klSessions>(part, u);
            AddTimes(part, u, uint32_t(i));
        }
        for (TKPITimeColumn& column : part.Times)
            column.Finish();
    }
    if (processes)
    {
        FServerSessions->Start(processes->Count());
        const auto& items = processes->Items();
        for (size_t i = 0; i < items.size(); ++i)
        {
            PrefetchAhead(items, i);
            const TWTSProcess& p = *items[i];
            const TWTSProcessData& d = p.Data();
            values.Applies = 0;
            ReadProcess(d, processCPU, memoryKnown, values);
            FoldRows<TKPIList::klProcesses, TKPIRowSet::rsSteady>(folds, judges, values, &p, &server);
            AddTexts<TKPIList::klProcesses>(part, p);
            part.UserTime += double(d.UserTime);
            part.KernelTime += double(d.KernelTime);
            if (FServerSessions->Insert(d.SessionId))
                part.SessionIds.push_back(d.SessionId);
        }
    }
    for (size_t i = 0; i < size_t(DistinctRowCount); ++i)
    {
        std::vector<uint64_t>& keys = part.Texts[i];
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        FTextCounts[i].Add(keys);
    }
}

void TWTSKPIAdapter::FoldParts(const TWTServerList* servers)
{
    for (auto& entry : FParts)
        entry.second->Seen = false;
    if (servers)
        for (const auto& server : servers->Items())
        {
            std::unique_ptr<TKPIServerPart>& part = FParts[server.get()];
            if (!part)
                part = std::make_unique<TKPIServerPart>();
            FoldPart(*server, *part);
        }
    // The parts of servers no longer in the list give their texts back.
    for (auto it = FParts.begin(); it != FParts.end();)
        if (it->second->Seen)
            ++it;
        else
        {
            for (size_t i = 0; i < size_t(DistinctRowCount); ++i)
                FTextCounts[i].Remove(it->second->Texts[i]);
            it = FParts.erase(it);
        }
}

void TWTSKPIAdapter::RefreshParts(const TWTServerList* servers)
{
    // The bands the cards show stay the last pass's until the next pass.
    const TWTSKPIOptions options = KPIOptionsManagerInstance().GetOptions();
    std::array<TWTSKPIBands, KPIScopeCount> bands;
    for (TWTSKPIScope scope : KPIScopes)
        bands[size_t(scope)] = KPIBandsForScope(options.Strip(scope), scope);
    PlanJudges(bands);
    FoldParts(servers);
}

void TWTSKPIAdapter::FinishPass(TWTSKPISample& s)
{
    TKPIPass& pass = *FPass;
    for (size_t i = 0; i < KPICardRowCount; ++i)
    {
        const TKPICardRow& row = KPICardRows[i];
        if (row.Fold == TKPIFold::kfNone)
            continue;
        const size_t card = size_t(pass.Card[i]);
        double figure = pass.Folded[i];
        if (row.Fold == TKPIFold::kfAverage)
            figure = pass.Count[i] > 0 ? figure / pass.Count[i] : Missing;
        else if (row.Fold == TKPIFold::kfDistinct)
            figure = FTextCounts[size_t(DistinctSlots[i])].Count();
        row.Field.Set(s, figure);
        const size_t scope = size_t(JudgedScope(row.List));
        FJudged[scope][card] = pass.Judged[i];
        FOverBand[scope][card] = pass.OverBand[i];
        // The subject's text, made once for the worst entity.
        const void* worst = pass.Worst[i];
        if (!worst)
            continue;
        FCompanion[card] = pass.Companion[i];
        const QString& serverName = pass.WorstServer[i]->NameText();
        switch (row.List)
        {
        case TKPIList::klServers:
            FWho[card] = serverName;
            break;
        case TKPIList::klSessions:
            FWho[card] = static_cast<const TWTSUser*>(worst)->Data().UserName + u'@' + serverName;
            break;
        case TKPIList::klProcesses:
            FWho[card] = static_cast<const TWTSProcess*>(worst)->DisplayName() + u'@' + serverName;
            break;
        case TKPIList::klNone:
            break;
        }
    }
}

void TWTSKPIAdapter::IndexServerNames(const TWTServerList* servers)
{
    // Sorted by the hash of the case-folded name, servers named alike stand side by side; the vectors keep
    // their storage between passes.
    FServerNames.clear();
    FServersNamed.clear();
    if (!servers)
        return;
    for (const auto& server : servers->Items())
        FServerNames.push_back({CaseFoldedTextKey(server->NameText()), int(FServerNames.size())});
    std::sort(FServerNames.begin(), FServerNames.end());
    FServerIndexOf.resize(FServerNames.size());
    for (size_t first = 0; first < FServerNames.size();)
    {
        size_t end = first + 1;
        while (end < FServerNames.size() && FServerNames[end].first == FServerNames[first].first)
            ++end;
        for (size_t i = first; i < end; ++i)
            FServerIndexOf[size_t(FServerNames[i].second)] = int(FServersNamed.size());
        FServersNamed.push_back(int(end - first));
        first = end;
    }
}

void TWTSKPIAdapter::Sample(const TWTServerList* servers, bool newReading)
{
    if (!newReading && FSamples.empty())
        return;
    for (QString& who : FWho)
        who.clear();
    FCompanion.fill(-1);
    for (auto& counts : FOverBand)
        counts.fill(0);
    for (auto& counts : FJudged)
        counts.fill(0);
    PlanPass(KPIOptionsManagerInstance().GetOptions());
    // Only the servers whose lists changed since they were last folded are read entity by entity.
    FoldParts(servers);
    FSessions->Clear();
    IndexServerNames(servers);
    int32_t sessionsRepresented = 0; // of servers whose name no other server shares

    const QDateTime localNow = LocalNow();
    const TDateTime now = QDateTimeToDateTime(localNow);
    TWTSKPISample s;
    s.Time = now - localNow.offsetFromUtc() / 86400.0;
    s.DiskSpeedMBs = Missing;
    int32_t countersServers = 0;
    double userTime = 0, kernelTime = 0;
    TKPIPass& pass = *FPass;
    TKPIValues values;

    if (servers)
        for (const auto& serverItem : servers->Items())
        {
            const TWTServer& server = *serverItem;
            const int serverIndex = FServerIndexOf[size_t(s.Servers)];
            ++s.Servers;
            switch (server.Availability())
            {
            case TServerAvailability::saPending:
                ++s.ServersPending;
                continue;
            case TServerAvailability::saNotResponding:
                ++s.ServersMissing;
                continue;
            case TServerAvailability::saOnline:
                break;
            }
            ++s.ServersReachable;
            if (server.UpdateStatus() == TRetrieveStatus::rsPartialSuccess)
                ++s.ServersFailing;
            countersServers += int32_t(server.Data().CountersValid);

            values.Applies = 0;
            ReadServer(server, values);
            FoldRows<TKPIList::klServers, TKPIRowSet::rsAll>(pass, pass.Judge, values, &server, &server);

            const TKPIServerPart& part = *FParts.at(&server);
            MergeRows(pass, part.Folds);
            if (const TWTSUserList* users = server.CurrentUserList())
            {
                s.SessionsTotal += users->Count();
                s.SessionsActive += users->CountActive();
                s.SessionsIdle += users->CountIdle();
                s.SessionsDisconnected += users->CountDisconnected();
                s.SessionsQualityKnown += part.QualityKnown;
                s.SessionsLockKnown += part.LockKnown;
                // The times the part kept, read at this pass's clock.
                FoldTimedRows(pass, pass.Judge, part, now, users->Items(), &server);
            }

            if (const TWTSProcessList* processes = server.CurrentProcessList())
            {
                s.Processes += processes->Count();
                userTime += part.UserTime;
                kernelTime += part.KernelTime;
                // Servers whose names differ only in case count as one for the represented sessions: their
                // sessions meet in the farm-wide set; a server with a name of its own counts its own.
                if (FServersNamed[size_t(serverIndex)] > 1)
                    for (uint32_t id : part.SessionIds)
                        FSessions->Add(uint64_t(serverIndex) << 32 | id);
                else
                    sessionsRepresented += int32_t(part.SessionIds.size());
            }
        }

    FinishPass(s);
    if (countersServers > 0)
        s.DiskSpeedMBs = s.DiskReadMBs + s.DiskWriteMBs;
    FSessions->Flush();
    s.SessionsRepresented = sessionsRepresented + FSessions->Count();
    if (userTime + kernelTime > 0)
    {
        s.ProcessUserShare = 100 * userTime / (userTime + kernelTime);
        s.ProcessKernelShare = 100 - s.ProcessUserShare;
    }

    if (newReading || FSamples.empty())
        FSamples.push_back(s);
    else
        FSamples.back() = s;
    TrimWindow(s.Time);
    ForgetReadings();
}

const QList<TWTSKPIReading>& TWTSKPIAdapter::Readings(TWTSKPIScope scope)
{
    const size_t i = size_t(scope);
    if (!FCached[i] || !FCachedAll[i])
    {
        const TWTSKPIOptions options = KPIOptionsManagerInstance().GetOptions();
        FReadings[i] = BuildReadings(scope, KPICardOrderForScope(options.Strip(scope), scope, true));
        FCached[i] = true;
        FCachedAll[i] = true;
    }
    return FReadings[i];
}

QList<TGraphKPICardSnapshot> TWTSKPIAdapter::Snapshots(TWTSKPIScope scope)
{
    const size_t i = size_t(scope);
    QList<TGraphKPICardSnapshot> snapshots;
    if (!FCached[i])
    {
        const TWTSKPIOptions options = KPIOptionsManagerInstance().GetOptions();
        FReadings[i] = BuildReadings(scope, KPICardOrderForScope(options.Strip(scope), scope, false));
        FCached[i] = true;
        FCachedAll[i] = false;
    }
    if (!FCachedAll[i])
    {
        for (const TWTSKPIReading& reading : FReadings[i])
            snapshots << reading.Snapshot;
        return snapshots;
    }
    // The inspector built the cache with the hidden cards: keep the shown ones, in the cached order.
    const TWTSKPIOptions options = KPIOptionsManagerInstance().GetOptions();
    const QList<int> shown = KPICardOrderForScope(options.Strip(scope), scope, false);
    const QSet<int> shownSet(shown.begin(), shown.end());
    for (const TWTSKPIReading& reading : FReadings[i])
        if (shownSet.contains(reading.Card))
            snapshots << reading.Snapshot;
    return snapshots;
}

QList<TWTSKPIReading> TWTSKPIAdapter::BuildReadings(TWTSKPIScope scope, const QList<int>& order)
{
    ++FBuildCount;
    FSample = FSamples.empty() ? TWTSKPISample{} : FSamples.back();
    FBuildingScope = scope;
    FGeneral = GeneralManager().GetOptions();
    switch (scope)
    {
    case TWTSKPIScope::ksServers:
        FListSize = FSample.Servers;
        break;
    case TWTSKPIScope::ksUsers:
        FListSize = FSample.SessionsTotal;
        break;
    case TWTSKPIScope::ksProcesses:
        FListSize = FSample.Processes;
        break;
    }
    FBuilt.clear();
    FBuilt.reserve(order.size());
    for (int card : order)
        if (const TKPICardRow* row = FRows[size_t(card)])
            BuildRow(card, *row);
    QList<TWTSKPIReading> result;
    result.swap(FBuilt);
    return result;
}

TWTSKPISeries TWTSKPIAdapter::CardHistory(const TKPIField& field) const
{
    TWTSKPISeries series;
    series.Values.reserve(qsizetype(FSamples.size()));
    series.Times.reserve(qsizetype(FSamples.size()));
    for (const TWTSKPISample& sample : FSamples)
    {
        const double value = field.Get(sample);
        series.Values << (value < 0 ? std::numeric_limits<double>::quiet_NaN() : value);
        series.Times << sample.Time;
    }
    return series;
}

QString TWTSKPIAdapter::FigureText(int card, double value, TWTSKPIQuantity quantity, double scale) const
{
    return KPICardIsDuration(card) ? FormatKPIDuration(value) : FormatKPIQuantity(FGeneral, value, quantity, scale);
}

void TWTSKPIAdapter::BuildCard(TGraphKPICardSnapshot& snapshot, int card, double value, const TWTSKPISeries& series,
                               const QString& valueText, const QString& deltaText, double bandValue,
                               TKPIVerdict& verdict, TWTSKPIQuantity quantity, double scale)
{
    snapshot = TGraphKPICardSnapshot{};
    const TWTSKPIBands& bands = FBands[size_t(FBuildingScope)];
    verdict = KPIVerdictOf(bands, card, bandValue);
    snapshot.MetricName = KPICardChartMetric(card, FBuildingScope);
    const TWTSKPICardWords words = KPICardWords(card);
    snapshot.Title = words.Caption;
    snapshot.Description = words.Note;
    if (quantity == TWTSKPIQuantity::kqPlain)
        snapshot.UnitSuffix = words.UnitSuffix;
    snapshot.SubjectText = FWho[size_t(card)];
    if (!snapshot.SubjectText.isEmpty())
        snapshot.Description = Format(TLangChanger::T(QStringLiteral("%s: %s")), {snapshot.SubjectText, words.Note});
    snapshot.DeltaText = deltaText;
    if (value < 0 || FSample.ServersReachable == 0)
    {
        verdict = TKPIVerdict::kvUnjudged;
        snapshot.DeltaText.clear();
        snapshot.SubjectText.clear();
        snapshot.ValueText = QStringLiteral("-");
        snapshot.AccentColor = StatusInfoColor().rgba();
        return;
    }
    snapshot.ValueText = valueText;
    snapshot.History = series.Values;
    switch (verdict)
    {
    case TKPIVerdict::kvUnjudged:
        snapshot.AccentColor = StatusInfoColor().rgba();
        break;
    case TKPIVerdict::kvOk:
        snapshot.AccentColor = StatusGoodColor().rgba();
        break;
    case TKPIVerdict::kvWarn:
        snapshot.AccentColor = StatusWarningColor().rgba();
        snapshot.AccentIsAlert = true;
        break;
    case TKPIVerdict::kvBad:
        snapshot.AccentColor = StatusBadColor().rgba();
        snapshot.AccentIsAlert = true;
        break;
    }
    const TGraphKPIBand& band = bands[size_t(card)];
    if (band.Judged && SameValue(bandValue, value))
        snapshot.Thresholds = {{band.Warn, FigureText(card, band.Warn, quantity, scale), StatusWarningColor().rgba()},
                               {band.Bad, FigureText(card, band.Bad, quantity, scale), StatusBadColor().rgba()}};
    int minIndex = -1, maxIndex = -1, count = 0;
    double sum = 0;
    for (int i = 0; i < series.Values.size(); ++i)
    {
        const double v = series.Values[i];
        if (std::isnan(v))
            continue;
        if (minIndex < 0 || v < series.Values[minIndex])
            minIndex = i;
        if (maxIndex < 0 || v > series.Values[maxIndex])
            maxIndex = i;
        sum += v;
        ++count;
    }
    if (count > 0)
    {
        snapshot.MinText = FigureText(card, series.Values[minIndex], quantity, scale);
        snapshot.MaxText = FigureText(card, series.Values[maxIndex], quantity, scale);
        snapshot.AvgText = FigureText(card, sum / count, quantity, scale);
        snapshot.MinTimeText = LocalClockText(series.Times[minIndex]);
        snapshot.MaxTimeText = LocalClockText(series.Times[maxIndex]);
        if (quantity != TWTSKPIQuantity::kqPlain)
        {
            // For a narrow card: the numbers in the unit of the figure above them.
            const int exponent = KPIQuantityExponent(FGeneral, value, quantity, scale);
            snapshot.MinShortText = ShortKPIQuantity(FGeneral, series.Values[minIndex], quantity, scale, exponent);
            snapshot.MaxShortText = ShortKPIQuantity(FGeneral, series.Values[maxIndex], quantity, scale, exponent);
            snapshot.AvgShortText = ShortKPIQuantity(FGeneral, sum / count, quantity, scale, exponent);
        }
    }
}

void TWTSKPIAdapter::AddReading(int card, double value, double bandValue, const TGraphKPICardSnapshot& snapshot,
                                TKPIVerdict verdict)
{
    TWTSKPIReading reading;
    reading.Card = card;
    reading.Value = value;
    reading.BandValue = bandValue;
    reading.Verdict = verdict;
    reading.Excess = KPICardExcess(FBands[size_t(FBuildingScope)], card, bandValue);
    reading.OverBand = FOverBand[size_t(FBuildingScope)][size_t(card)];
    reading.Judged = FJudged[size_t(FBuildingScope)][size_t(card)];
    reading.ListSize = FListSize;
    reading.Snapshot = snapshot;
    FBuilt << reading;
}
