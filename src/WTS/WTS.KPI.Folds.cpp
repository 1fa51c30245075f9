#include "WTS.KPI.Folds.h"

#include "Common.MainMailbox.h"
#include "Common.Math.h"
#include "Common.RunOnPool.h"
#include "Common.WorkerPools.h"
#include "WTS.KPI.TextCounts.h"
#include "WTS.Servers.h"

#include <QObject>
#include <QVarLengthArray>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <type_traits>
#include <utility>

namespace WTSKPIFoldsUnit
{
constexpr double KB = 1024.0;
constexpr double MB = 1048576.0;
constexpr double GB = 1073741824.0;
constexpr double NoValue = -1; // a fold that no entity reached

// Below this many entities to fold, the lists are folded on the caller's thread: handing them to the pool would
// cost more than it saves.
constexpr size_t ParallelFoldEntities = 4096;
// The parts per pool thread, so that a thread that starts late (a busy machine) leaves its parts to the others.
constexpr size_t FoldPartsPerThread = 4;

// The gates a server's lists are read through.
enum TKPIGate : uint8_t
{
    kgCounters = 1,    // the server's counters are valid (the sessions' CPU)
    kgMemoryKnown = 2, // its memory size is known (the sessions' and processes' memory shares)
    kgProcessCPU = 4   // the processes' CPU is known
};

// The distinct values of one list (its processes' session ids, the keys of a distinct-text row), in a small table
// reused for every list a part folds (it stays in the first-level cache); a new list starts a new generation
// instead of clearing the table.
template <class TValue> class TKPISeenValues
{
public:
    void Start(size_t values)
    {
        size_t size = 64;
        while (size < 2 * values)
            size *= 2;
        if (size > FValues.size())
        {
            FValues.assign(size, 0);
            FStamps.assign(size, 0);
            FGeneration = 0;
        }
        if (++FGeneration == 0)
        {
            std::fill(FStamps.begin(), FStamps.end(), 0);
            FGeneration = 1;
        }
        FMask = FValues.size() - 1;
    }
    // True the first time the value is seen since Start.
    bool Insert(TValue value)
    {
        for (size_t i = size_t(Spread(value)) & FMask;; i = (i + 1) & FMask)
        {
            if (FStamps[i] != FGeneration)
            {
                FStamps[i] = FGeneration;
                FValues[i] = value;
                return true;
            }
            if (FValues[i] == value)
                return false;
        }
    }

private:
    // A session id is spread over the table; a text's key is a finalized hash already, whose lowest bit is
    // always set (the bits above it give the slot).
    static uint64_t Spread(TValue value)
    {
        if constexpr (sizeof(TValue) == 4)
            return uint64_t(value) * 2654435761u;
        else
            return value >> 1;
    }

    std::vector<TValue> FValues;
    std::vector<uint32_t> FStamps;
    uint32_t FGeneration = 0;
    size_t FMask = 0;
};

using TKPITexts = std::array<std::vector<uint64_t>, KPIDistinctRowCount>;

// What one part of a refresh folds with, kept from list to list: the tables that find the distinct values and the
// texts a list held before its fold.
struct TKPIFoldScratch
{
    TKPISeenValues<uint32_t> Sessions;
    std::array<TKPISeenValues<uint64_t>, KPIDistinctRowCount> Texts;
    TKPITexts Before;
};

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

// A fold reads every session and process once, each from its own heap block: left to the hardware, every entity
// would wait for memory one load after another. The records are fetched this many entities ahead. No text is
// read: the entities keep their texts' keys just before their records.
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

// A session or a process as a fold reads it: its record and the keys of its texts.
struct TKPISessionRef
{
    const TWTSUserData& Data;
    uint64_t UserKey;
    uint64_t AddressKey;
};
struct TKPIProcessRef
{
    const TWTSProcessData& Data;
    uint64_t ImageKey;
    uint64_t SidKey;
};

// The entities a fold reads, in the order it reads them: the rows of a list (whose keys the entities keep), or the
// records of a refresh in key order (whose keys are made as they are read, off the window's thread).
template <class TEntity> class TKPIRows
{
public:
    explicit TKPIRows(const std::vector<std::unique_ptr<TEntity>>& items) : FItems(items) {}
    size_t Size() const { return FItems.size(); }
    void Prefetch(size_t i) const
    {
        if (i + RecordsAhead < FItems.size())
            PrefetchRecord(FItems[i + RecordsAhead]->Data());
    }
    auto At(size_t i) const
    {
        const TEntity& e = *FItems[i];
        if constexpr (std::is_same_v<TEntity, TWTSUser>)
            return TKPISessionRef{e.Data(), e.UserKey(), e.AddressKey()};
        else
            return TKPIProcessRef{e.Data(), e.ImageKey(), e.SidKey()};
    }

private:
    const std::vector<std::unique_ptr<TEntity>>& FItems;
};

template <class TRecord> class TKPIRecords
{
public:
    // In the list's order: the order's keys when given (each names a record), else the records' key order.
    TKPIRecords(const std::map<uint32_t, TRecord>* records, const std::vector<uint32_t>* order)
    {
        if (!records)
            return;
        FRecords.reserve(records->size());
        if (order)
        {
            for (uint32_t key : *order)
                if (const auto it = records->find(key); it != records->end())
                    FRecords.push_back(&it->second);
        }
        else
            for (const auto& [key, record] : *records)
                FRecords.push_back(&record);
    }
    size_t Size() const { return FRecords.size(); }
    void Prefetch(size_t i) const
    {
        if (i + RecordsAhead < FRecords.size())
            PrefetchRecord(*FRecords[i + RecordsAhead]);
    }
    auto At(size_t i) const
    {
        const TRecord& d = *FRecords[i];
        if constexpr (std::is_same_v<TRecord, TWTSUserData>)
            return TKPISessionRef{d, TWTSUser::UserKeyOf(d), TWTSUser::AddressKeyOf(d)};
        else
            return TKPIProcessRef{d, TWTSProcess::ImageKeyOf(d), TWTSProcess::SidKeyOf(d)};
    }

private:
    std::vector<const TRecord*> FRecords;
};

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

// The reads whose values grow with the clock: a server's sessions' fold keeps their times for them, and every
// pass reads them anew.
constexpr bool KPIReadMovesWithTime(TKPIRead read)
{
    return read == TKPIRead::krIdleMinutes || read == TKPIRead::krSessionMinutes || read == TKPIRead::krSessionHours ||
           read == TKPIRead::krDisconnectedMinutes;
}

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

// The other values of one session; counters and memoryKnown are its server's.
Q_ALWAYS_INLINE void ReadSession(const TWTSUserData& d, bool counters, bool memoryKnown, TKPIValues& v)
{
    using R = TKPIRead;
    const bool connected = TWTSUser::IsConnected(d);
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

// A text's key into the list's distinct keys of its row, the first time the list brings it.
Q_ALWAYS_INLINE void AddKey(uint64_t key, std::vector<uint64_t>& keys, TKPISeenValues<uint64_t>& seen)
{
    const uint64_t finalized = FinalizedKPIKey(key);
    if (seen.Insert(finalized))
        keys.push_back(finalized);
}

// The text a distinct-text row counts of a session or a process, by the key the entity keeps of it, finalized as
// the farm's counts keep it.
template <TKPIRead Read>
Q_ALWAYS_INLINE void AddText(const TKPISessionRef& u, std::vector<uint64_t>& keys, TKPISeenValues<uint64_t>& seen)
{
    if constexpr (Read == TKPIRead::krClientAddress)
    {
        if (!u.Data.ClientAddress.isEmpty())
            AddKey(u.AddressKey, keys, seen);
    }
    else
    {
        static_assert(Read == TKPIRead::krDomainUser);
        AddKey(u.UserKey, keys, seen);
    }
}

template <TKPIRead Read>
Q_ALWAYS_INLINE void AddText(const TKPIProcessRef& p, std::vector<uint64_t>& keys, TKPISeenValues<uint64_t>& seen)
{
    if constexpr (Read == TKPIRead::krImage)
        AddKey(p.ImageKey, keys, seen);
    else
    {
        static_assert(Read == TKPIRead::krSid);
        if (!p.Data.UserSidString.isEmpty())
            AddKey(p.SidKey, keys, seen);
    }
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
        return NoValue;
    }
}

// Which rows of a list a fold applies: those whose values stay while an entity does (a server's list folds keep
// them; the sessions' rows that move with the clock are folded from the kept times at every pass), or all.
enum class TKPIRowSet : uint8_t
{
    rsSteady,
    rsAll
};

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

// A list fold's row I merged into the pass's, as if the pass had met the list's entities itself: the entities of
// a list come in a row, so the first worst one of the farm is the first worst one of the first list that holds
// it. The rows merged read values that are never below 0 where a fold starts at -1 (a minimum's entities are
// those above 0), so a list's start stands for the pass's.
template <TKPIList List, size_t I> Q_ALWAYS_INLINE void MergeRow(TKPIFolds& pass, const TKPIFolds& part)
{
    constexpr TKPICardRow row = KPICardTable::Rows[I];
    constexpr TKPIFold fold = row.Fold;
    if constexpr (row.List == List && !KPIReadMovesWithTime(row.Read) && fold != TKPIFold::kfNone &&
                  fold != TKPIFold::kfDistinct)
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

template <TKPIList List> Q_ALWAYS_INLINE void MergeRows(TKPIFolds& pass, const TKPIFolds& part)
{
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        (MergeRow<List, I>(pass, part), ...);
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
Q_ALWAYS_INLINE void FoldTimedRow(TKPIFolds& f, const TKPIJudges& judges, const TKPISessionsFold& fold, TDateTime now,
                                  const TWTServer* server)
{
    constexpr TKPICardRow row = KPICardTable::Rows[I];
    constexpr TKPIFold rowFold = row.Fold;
    if constexpr (row.List == TKPIList::klSessions && KPIReadMovesWithTime(row.Read) && rowFold != TKPIFold::kfNone &&
                  rowFold != TKPIFold::kfDistinct)
    {
        const TKPITimeColumn& column = fold.Times[size_t(TimeKindOf(row.Read))];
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
        if constexpr (rowFold == TKPIFold::kfMax || rowFold == TKPIFold::kfMaxOfZero ||
                      rowFold == TKPIFold::kfMaxOnceSeen)
        {
            if constexpr (rowFold == TKPIFold::kfMaxOnceSeen)
                if (folded < 0)
                    folded = 0;
            const double top = valueOf(column.Time(0));
            if (top > folded)
            {
                folded = top;
                const size_t ofTop = column.HeadWhere(applied, [&](TDateTime time) { return valueOf(time) >= top; });
                f.Worst[I] = fold.Sessions[column.FirstIndexOfHead(ofTop)];
                f.WorstServer[I] = server;
                static_assert(row.Companion == TKPIRead::krNone, "a clock-moving read keeps no companion");
            }
        }
        else if constexpr (rowFold == TKPIFold::kfSum || rowFold == TKPIFold::kfAverage || rowFold == TKPIFold::kfTotal)
        {
            static_assert(row.Read != TKPIRead::krDisconnectedMinutes, "whole minutes have no sum of times");
            constexpr double msPerUnit = row.Read == TKPIRead::krSessionHours ? 3600000.0 : 60000.0;
            const double sum = column.HeadAgesMs(applied, now) / msPerUnit;
            if constexpr (rowFold == TKPIFold::kfSum)
                folded += sum;
            else if constexpr (rowFold == TKPIFold::kfTotal)
                AddTotal(folded, sum);
            else
                folded = (first ? 0.0 : folded) + sum;
        }
        else if constexpr (rowFold == TKPIFold::kfCount)
            folded += double(applied);
        else
            static_assert(rowFold == TKPIFold::kfCount, "a clock-moving read folds to a maximum, a sum or a count");
    }
}

// Every clock-moving row of sessions applied to a server's sessions at now.
Q_ALWAYS_INLINE void FoldTimedRows(TKPIFolds& f, const TKPIJudges& judges, const TKPISessionsFold& fold, TDateTime now,
                                   const TWTServer* server)
{
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        (FoldTimedRow<I>(f, judges, fold, now, server), ...);
    }
    (std::make_index_sequence<KPICardRowCount>());
}

// A session's times in the columns of the kinds it has: a time of 0 is none, and one that is not finite is
// left out as no age could be read from it.
Q_ALWAYS_INLINE void AddTimes(TKPISessionsFold& fold, const TWTSUserData& d, uint32_t index)
{
    const auto add = [&](TKPITimeKind kind, TDateTime time)
    {
        if (time != 0 && std::isfinite(time))
            fold.Times[size_t(kind)].Add(time, index);
    };
    if (TWTSUser::IsConnected(d))
        add(TKPITimeKind::tkLastInput, d.LastInputTime);
    add(TKPITimeKind::tkLogon, d.LogonTime);
    if (TWTSUser::IsDisconnected(d) && d.DisconnectTime > 0)
        add(TKPITimeKind::tkDisconnect, d.DisconnectTime);
}

// The distinct-text rows of the list for one entity of it.
template <TKPIList List, class TEntity>
Q_ALWAYS_INLINE void AddTexts(TKPITexts& texts, TKPIFoldScratch& scratch, const TEntity& entity)
{
    [&]<size_t... I>(std::index_sequence<I...>)
    {
        (
            [&]
            {
                constexpr TKPICardRow row = KPICardTable::Rows[I];
                constexpr size_t slot = size_t(KPIDistinctSlots[I]);
                if constexpr (row.List == List && row.Fold == TKPIFold::kfDistinct)
                    AddText<row.Read>(entity, texts[slot], scratch.Texts[slot]);
            }(),
            ...);
    }
    (std::make_index_sequence<KPICardRowCount>());
}

// Whether the rows of the list judge alike by both judges.
template <TKPIList List> bool SameListJudges(const TKPIJudges& a, const TKPIJudges& b)
{
    for (size_t i = 0; i < KPICardRowCount; ++i)
        if (KPICardRows[i].List == List && !(a[i] == b[i]))
            return false;
    return true;
}

// The fold of a server's sessions (read through its gates) from the entities of source.
template <class TSource>
void FoldSessions(TKPISessionsFold& fold, const TSource& source, uint8_t gates, const TWTServer* server,
                  const TKPIJudges& judges, TKPIFoldScratch& scratch)
{
    TKPIFolds& folds = fold.Folds;
    folds.Start();
    const bool counters = gates & kgCounters;
    const bool memoryKnown = gates & kgMemoryKnown;
    TKPIValues values;
    const size_t count = source.Size();
    fold.Times[size_t(TKPITimeKind::tkLogon)].Reserve(count);
    fold.Sessions.reserve(count);
    for (TKPISeenValues<uint64_t>& seen : scratch.Texts)
        seen.Start(count);
    for (size_t i = 0; i < count; ++i)
    {
        source.Prefetch(i);
        const TKPISessionRef u = source.At(i);
        const TWTSUserData& d = u.Data;
        if (d.ConnectionQualityScore > 0)
            ++fold.QualityKnown;
        if (TWTSUser::IsConnected(d) && d.SessionFlags != -1)
            ++fold.LockKnown;
        values.Applies = 0;
        ReadSession(d, counters, memoryKnown, values);
        FoldRows<TKPIList::klSessions, TKPIRowSet::rsSteady>(folds, judges, values, &d, server);
        AddTexts<TKPIList::klSessions>(fold.Texts, scratch, u);
        AddTimes(fold, d, uint32_t(i));
        fold.Sessions.push_back(&d);
    }
    for (TKPITimeColumn& column : fold.Times)
        column.Finish();
}

template <class TSource>
void FoldProcesses(TKPIProcessesFold& fold, const TSource& source, uint8_t gates, const TWTServer* server,
                   const TKPIJudges& judges, TKPIFoldScratch& scratch)
{
    TKPIFolds& folds = fold.Folds;
    folds.Start();
    const bool memoryKnown = gates & kgMemoryKnown;
    const bool processCPU = gates & kgProcessCPU;
    TKPIValues values;
    const size_t count = source.Size();
    scratch.Sessions.Start(count);
    for (TKPISeenValues<uint64_t>& seen : scratch.Texts)
        seen.Start(count);
    for (size_t i = 0; i < count; ++i)
    {
        source.Prefetch(i);
        const TKPIProcessRef p = source.At(i);
        const TWTSProcessData& d = p.Data;
        values.Applies = 0;
        ReadProcess(d, processCPU, memoryKnown, values);
        FoldRows<TKPIList::klProcesses, TKPIRowSet::rsSteady>(folds, judges, values, &d, server);
        AddTexts<TKPIList::klProcesses>(fold.Texts, scratch, p);
        fold.UserTime += double(d.UserTime);
        fold.KernelTime += double(d.KernelTime);
        if (scratch.Sessions.Insert(d.SessionId))
            fold.SessionIds.push_back(d.SessionId);
    }
}

// The keys of the sorted, distinct a that b lacks.
std::vector<uint64_t> KeysMissingFrom(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b)
{
    std::vector<uint64_t> missing;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(missing));
    return missing;
}

// One list of one server to fold again, from the list's rows or from the records it applied (none: the server has
// no current list), into a fold of its own.
struct TKPIFoldJob
{
    const TWTServer* Server = nullptr; // never read through on the pool
    bool Sessions = false;
    TKPIFoldKey Key;
    uint64_t Issue = 0;
    const TWTSUserList* UserRows = nullptr;
    const TWTSProcessList* ProcessRows = nullptr;
    std::shared_ptr<const TWTSUserMap> UserRecords;
    std::shared_ptr<const TWTSProcessMap> ProcessRecords;
    std::shared_ptr<const std::vector<uint32_t>> RecordOrder; // the list's order of the records' keys (null: theirs)
    // Made where the job is folded.
    std::unique_ptr<TKPISessionsFold> SessionsFold;
    std::unique_ptr<TKPIProcessesFold> ProcessesFold;
};

// Folds the job's list (on any thread: the rows must stay as they are meanwhile, the records always do).
void FoldJob(TKPIFoldJob& job, const TKPIJudges& judges, TKPIFoldScratch& scratch)
{
    TKPIListFold* folded = nullptr;
    if (job.Sessions)
    {
        job.SessionsFold = std::make_unique<TKPISessionsFold>();
        TKPISessionsFold& fold = *job.SessionsFold;
        if (job.UserRecords)
        {
            FoldSessions(fold, TKPIRecords<TWTSUserData>(job.UserRecords.get(), job.RecordOrder.get()), job.Key.Gates,
                         job.Server, judges, scratch);
            fold.Records = job.UserRecords;
        }
        else if (job.UserRows)
            FoldSessions(fold, TKPIRows<TWTSUser>(job.UserRows->Items()), job.Key.Gates, job.Server, judges, scratch);
        else
            fold.Folds.Start();
        folded = &fold;
    }
    else
    {
        job.ProcessesFold = std::make_unique<TKPIProcessesFold>();
        TKPIProcessesFold& fold = *job.ProcessesFold;
        if (job.ProcessRecords)
        {
            FoldProcesses(fold, TKPIRecords<TWTSProcessData>(job.ProcessRecords.get(), job.RecordOrder.get()),
                          job.Key.Gates, job.Server, judges, scratch);
            fold.Records = job.ProcessRecords;
        }
        else if (job.ProcessRows)
            FoldProcesses(fold, TKPIRows<TWTSProcess>(job.ProcessRows->Items()), job.Key.Gates, job.Server, judges,
                          scratch);
        else
            fold.Folds.Start();
        folded = &fold;
    }
    for (std::vector<uint64_t>& keys : folded->Texts) // distinct already
        std::sort(keys.begin(), keys.end());
    folded->Key = job.Key;
    folded->Issue = job.Issue;
}

// The parts a set of jobs is folded in: one below a few thousand entities (handing them on would cost more than it
// saves), else a few per pool thread.
size_t FoldParts(size_t jobs, size_t entities)
{
    return entities < ParallelFoldEntities
               ? std::min<size_t>(jobs, 1)
               : std::min(jobs, size_t(std::max(1, ComputePool().maxThreadCount())) * FoldPartsPerThread);
}

// Whether a fold of records may stand in a pass for the list's current one while its newer fold is on its way (the
// arrival that moved the list's key starts it within a second): the list's revision alone moved. A list gone, new
// bands or new gates are folded anew at once: a card whose figure a gate opened (the processes' CPU from a server's
// second refresh) would read "-" until the next pass.
bool StandsInFor(const TKPIListFold& fold, const TKPIFoldKey& key)
{
    return fold.Records && fold.Key.Revision != 0 && key.Revision != 0 && fold.Key.Bands == key.Bands &&
           fold.Key.Gates == key.Gates;
}
} // namespace WTSKPIFoldsUnit

using namespace WTSKPIFoldsUnit;

void TKPIFolds::Start()
{
    for (size_t i = 0; i < KPICardRowCount; ++i)
        Folded[i] = FoldStart(KPICardRows[i].Fold);
    Count.fill(0);
    Judged.fill(0);
    OverBand.fill(0);
    Worst.fill(nullptr);
    WorstServer.fill(nullptr);
    Companion.fill(-1);
}

void TKPITimeColumn::Finish()
{
    // In list order among equal times: the entries came in it.
    std::sort(FEntries.begin(), FEntries.end(),
              [](const TEntry& a, const TEntry& b)
              { return a.Time < b.Time || (a.Time == b.Time && a.Index < b.Index); });
    FSumsMs.assign(FEntries.size() + 1, 0);
    for (size_t k = 0; k < FEntries.size(); ++k)
    {
        if (k > 0)
            FEntries[k].FirstIndex = std::min(FEntries[k].Index, FEntries[k - 1].FirstIndex);
        FSumsMs[k + 1] = FSumsMs[k] + std::round(FEntries[k].Time * MSecsPerDay);
    }
}

TKPIServerFolds::TKPIServerFolds()
    : FTexts(std::make_shared<TKPIFarmTexts>(size_t(KPIDistinctRowCount))),
      FArrivalContext(std::make_unique<QObject>()),
      FArrivals(TMainMailbox<std::shared_ptr<TKPIFoldBatch>>::Create(
          FArrivalContext.get(),
          [this](std::vector<std::shared_ptr<TKPIFoldBatch>>& batches) { TakeArrived(batches); }))
{
}

TKPIServerFolds::~TKPIServerFolds()
{
    StopArrivals();
}

TKPIFoldKey TKPIServerFolds::SessionsKey(const TWTServer& server, uint64_t bands)
{
    const TWTSUserList* users = server.CurrentUserList();
    if (!users)
        return {0, bands, 0};
    const TWTSServerData& sd = server.Data();
    return {users->Revision(), bands,
            uint8_t((sd.CountersValid ? kgCounters : 0) | (sd.MemoryTotal > 0 ? kgMemoryKnown : 0))};
}

TKPIFoldKey TKPIServerFolds::ProcessesKey(const TWTServer& server, uint64_t bands)
{
    const TWTSProcessList* processes = server.CurrentProcessList();
    if (!processes)
        return {0, bands, 0};
    const TWTSServerData& sd = server.Data();
    return {processes->Revision(), bands,
            uint8_t((sd.MemoryTotal > 0 ? kgMemoryKnown : 0) | (sd.ProcessCPUValid ? kgProcessCPU : 0))};
}

void TKPIServerFolds::SetJudges(const TKPIJudges& judges)
{
    // New bands judge every entity of their list anew: the lists folded under the old ones are folded again.
    if (FSessionsBands == 0 || !SameListJudges<TKPIList::klSessions>(judges, FJudges))
        ++FSessionsBands;
    if (FProcessesBands == 0 || !SameListJudges<TKPIList::klProcesses>(judges, FJudges))
        ++FProcessesBands;
    FJudges = judges;
}

// A part of a StartRefresh: folded on the pool, then handed to the main thread.
struct TKPIFoldBatch
{
    std::vector<TKPIFoldJob> Jobs;
};

template <class TFold> void TKPIServerFolds::Install(std::unique_ptr<TFold>& kept, std::unique_ptr<TFold> folded)
{
    for (size_t i = 0; i < size_t(KPIDistinctRowCount); ++i)
        // A list that still holds the texts it held (most refreshes of a farm) changes no count.
        if (kept->Texts[i] != folded->Texts[i])
        {
            FTexts->Change(i, KeysMissingFrom(kept->Texts[i], folded->Texts[i]),
                           KeysMissingFrom(folded->Texts[i], kept->Texts[i]));
        }
    if constexpr (std::is_same_v<TFold, TKPISessionsFold>)
        FRetiredSessions.push_back(std::move(kept));
    else
        FRetiredProcesses.push_back(std::move(kept));
    kept = std::move(folded);
    ++FListsFolded;
}

void TKPIServerFolds::FreeRetired()
{
    if (FRetired.empty() && FRetiredSessions.empty() && FRetiredProcesses.empty())
        return;
    StartOnPool(ComputePool(),
                [retired = std::move(FRetired), sessions = std::move(FRetiredSessions),
                 processes = std::move(FRetiredProcesses)]() mutable
                {
                    retired.clear();
                    sessions.clear();
                    processes.clear();
                });
    FRetired.clear();
    FRetiredSessions.clear();
    FRetiredProcesses.clear();
}

void TKPIServerFolds::Refresh(const TWTServerList* servers, TRefresh how)
{
    const uint64_t refresh = ++FRefreshes;
    const bool ahead = how == TRefresh::orRecordsAhead;
    std::vector<TKPIFoldJob> jobs;
    std::vector<TKPIServerFold*> targets;
    jobs.reserve(servers ? size_t(servers->Count()) : 0);
    size_t entities = 0;
    // A list whose key moved, unless an older fold of its records may stand in (folds ahead): folded in this pass,
    // from the records it applied when they are at hand (folds ahead), else from its rows.
    const auto foldAgain = [&](const TWTServer& server, const auto* list, const TKPIListFold& kept,
                               const TKPIFoldKey& key, TKPIServerFold* target)
    {
        if (kept.Key == key || (ahead && StandsInFor(kept, key)))
            return;
        constexpr bool sessions = std::is_same_v<std::remove_cvref_t<decltype(*list)>, TWTSUserList>;
        TKPIFoldJob& job = jobs.emplace_back();
        job.Server = &server;
        job.Sessions = sessions;
        job.Key = key;
        job.Issue = ++FIssues;
        if (list && key.Revision != 0)
        {
            entities += size_t(list->Count());
            if (ahead)
                job.RecordOrder = list->AppliedOrder();
            if constexpr (sessions)
            {
                if (ahead)
                    job.UserRecords = list->AppliedRecords();
                if (!job.UserRecords)
                    job.UserRows = list;
            }
            else
            {
                if (ahead)
                    job.ProcessRecords = list->AppliedRecords();
                if (!job.ProcessRecords)
                    job.ProcessRows = list;
            }
        }
        targets.push_back(target);
    };
    if (servers)
        for (const auto& server : servers->Items())
        {
            TKPIServerFold* fold = MeetServer(*server, refresh);
            foldAgain(*server, server->CurrentUserList(), *fold->Sessions, SessionsKey(*server, FSessionsBands), fold);
            foldAgain(*server, server->CurrentProcessList(), *fold->Processes, ProcessesKey(*server, FProcessesBands),
                      fold);
        }
    DropUnseen(servers, refresh);
    if (!jobs.empty())
    {
        // Nothing changes the rows while the parts read them: the caller takes parts too and waits for the last.
        const size_t parts = FoldParts(jobs.size(), entities);
        const auto foldPart = [&](size_t part)
        {
            TKPIFoldScratch scratch;
            for (size_t i = jobs.size() * part / parts; i < jobs.size() * (part + 1) / parts; ++i)
                FoldJob(jobs[i], FJudges, scratch);
        };
        if (parts < 2)
            foldPart(0);
        else
            RunPartsOnPool(ComputePool(), parts, foldPart);
        for (size_t i = 0; i < jobs.size(); ++i)
            if (jobs[i].Sessions)
                Install(targets[i]->Sessions, std::move(jobs[i].SessionsFold));
            else
                Install(targets[i]->Processes, std::move(jobs[i].ProcessesFold));
    }
    FreeRetired();
}

TKPIServerFold* TKPIServerFolds::MeetServer(const TWTServer& server, uint64_t refresh)
{
    std::unique_ptr<TKPIServerFold>& fold = FFolds[&server];
    if (!fold)
        fold = std::make_unique<TKPIServerFold>();
    fold->Seen = refresh;
    return fold.get();
}

void TKPIServerFolds::DropUnseen(const TWTServerList* servers, uint64_t refresh)
{
    // The folds of servers no longer in the list give their texts back (every server of the list has its fold now,
    // so there are more folds than servers only when some are left over).
    const size_t serverCount = servers ? size_t(servers->Count()) : 0;
    for (auto it = FFolds.begin(); FFolds.size() > serverCount && it != FFolds.end();)
        if (it->second->Seen == refresh)
            ++it;
        else
        {
            for (size_t i = 0; i < size_t(KPIDistinctRowCount); ++i)
            {
                FTexts->Change(i, it->second->Sessions->Texts[i], {});
                FTexts->Change(i, it->second->Processes->Texts[i], {});
            }
            FRetired.push_back(std::shared_ptr<const TKPIServerFold>(std::move(it->second)));
            it = FFolds.erase(it);
        }
}

void TKPIServerFolds::StartRefresh(const TWTServerList* servers)
{
    const uint64_t refresh = ++FRefreshes;
    std::vector<TKPIFoldJob> jobs;
    jobs.reserve(servers ? size_t(servers->Count()) : 0);
    size_t entities = 0;
    // A list whose key moved and whose fold of that key is not on its way already: a fold of the records it applied,
    // when it holds them.
    const auto startFold = [&](const TWTServer& server, const auto* list, const TKPIListFold& kept,
                               const TKPIFoldKey& key, uint64_t& started, TKPIFoldKey& startedKey)
    {
        if (kept.Key == key || (started != 0 && startedKey == key) || key.Revision == 0 || !list)
            return;
        auto records = list->AppliedRecords();
        if (!records)
            return;
        TKPIFoldJob& job = jobs.emplace_back();
        job.Server = &server;
        job.Key = key;
        job.Issue = started = ++FIssues;
        startedKey = key;
        entities += records->size();
        job.RecordOrder = list->AppliedOrder();
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(*list)>, TWTSUserList>)
        {
            job.Sessions = true;
            job.UserRecords = std::move(records);
        }
        else
            job.ProcessRecords = std::move(records);
    };
    if (servers)
        for (const auto& server : servers->Items())
        {
            TKPIServerFold* fold = MeetServer(*server, refresh);
            startFold(*server, server->CurrentUserList(), *fold->Sessions, SessionsKey(*server, FSessionsBands),
                      fold->SessionsStarted, fold->SessionsStartedKey);
            startFold(*server, server->CurrentProcessList(), *fold->Processes, ProcessesKey(*server, FProcessesBands),
                      fold->ProcessesStarted, fold->ProcessesStartedKey);
        }
    DropUnseen(servers, refresh);
    FreeRetired();
    if (jobs.empty())
        return;
    FOnTheirWay += jobs.size();
    const auto judges = std::make_shared<const TKPIJudges>(FJudges);
    const size_t parts = std::max<size_t>(1, FoldParts(jobs.size(), entities));
    for (size_t part = 0; part < parts; ++part)
    {
        auto batch = std::make_shared<TKPIFoldBatch>();
        for (size_t i = jobs.size() * part / parts; i < jobs.size() * (part + 1) / parts; ++i)
            batch->Jobs.push_back(std::move(jobs[i]));
        StartOnPool(ComputePool(),
                    [batch = std::move(batch), judges, arrivals = FArrivals]() mutable
                    {
                        TKPIFoldScratch scratch;
                        for (TKPIFoldJob& job : batch->Jobs)
                            FoldJob(job, *judges, scratch);
                        arrivals->Post(std::move(batch));
                    });
    }
}

void TKPIServerFolds::TakeArrived(std::vector<std::shared_ptr<TKPIFoldBatch>>& batches)
{
    const auto start = std::chrono::steady_clock::now();
    for (std::shared_ptr<TKPIFoldBatch>& batch : batches)
    {
        for (TKPIFoldJob& job : batch->Jobs)
        {
            --FOnTheirWay;
            const auto it = FFolds.find(job.Server);
            if (it == FFolds.end())
                continue; // the server is gone (a server made at its address since has no fold of this issue)
            TKPIServerFold& fold = *it->second;
            if (job.Sessions && fold.SessionsStarted == job.Issue)
            {
                fold.SessionsStarted = 0;
                if (job.Issue > fold.Sessions->Issue)
                    Install(fold.Sessions, std::move(job.SessionsFold));
            }
            else if (!job.Sessions && fold.ProcessesStarted == job.Issue)
            {
                fold.ProcessesStarted = 0;
                if (job.Issue > fold.Processes->Issue)
                    Install(fold.Processes, std::move(job.ProcessesFold));
            }
        }
        // What the batch still holds (superseded folds, the records of those taken) is freed on the pool.
        FRetired.push_back(std::move(batch));
    }
    FreeRetired();
    FTakeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void TKPIServerFolds::StopArrivals(bool leaveAtExit)
{
    if (!FArrivals)
        return;
    std::vector<std::shared_ptr<TKPIFoldBatch>> waiting = FArrivals->Close();
    FOnTheirWay = 0;
    for (std::shared_ptr<TKPIFoldBatch>& batch : waiting)
        FRetired.push_back(std::move(batch));
    if (leaveAtExit)
    {
        for (std::shared_ptr<const void>& retired : FRetired)
            KeepUntilProcessEnd(std::move(retired));
        for (std::unique_ptr<TKPISessionsFold>& retired : FRetiredSessions)
            KeepUntilProcessEnd(std::shared_ptr<const TKPISessionsFold>(std::move(retired)));
        for (std::unique_ptr<TKPIProcessesFold>& retired : FRetiredProcesses)
            KeepUntilProcessEnd(std::shared_ptr<const TKPIProcessesFold>(std::move(retired)));
        FRetired.clear();
        FRetiredSessions.clear();
        FRetiredProcesses.clear();
    }
    FreeRetired();
}

const TKPIServerFold* TKPIServerFolds::Find(const TWTServer* server) const
{
    const auto it = FFolds.find(server);
    return it == FFolds.end() ? nullptr : it->second.get();
}

int32_t TKPIServerFolds::DistinctCount(size_t row) const
{
    const int slot = KPIDistinctSlots[row];
    return slot < 0 ? 0 : FTexts->Count(size_t(slot));
}

void TKPIServerFolds::Clear()
{
    // Folds on their way find no server and are dropped.
    for (auto& [server, fold] : FFolds)
        FRetired.push_back(std::shared_ptr<const TKPIServerFold>(std::move(fold)));
    FreeRetired();
    FFolds.clear();
    FTexts->Clear();
}

void FoldServerRows(TKPIFolds& pass, const TKPIJudges& judges, const TWTServer& server)
{
    TKPIValues values;
    ReadServer(server, values);
    FoldRows<TKPIList::klServers, TKPIRowSet::rsAll>(pass, judges, values, &server, &server);
}

void MergeServerFold(TKPIFolds& pass, const TKPIJudges& judges, const TKPIServerFold& fold, TDateTime now,
                     const TWTServer& server)
{
    MergeRows<TKPIList::klSessions>(pass, fold.Sessions->Folds);
    MergeRows<TKPIList::klProcesses>(pass, fold.Processes->Folds);
    // The times the sessions' fold kept, read at the pass's clock.
    FoldTimedRows(pass, judges, *fold.Sessions, now, &server);
}
