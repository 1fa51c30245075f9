// The summary cards as one table, one row per card: which list's entities it reads and what of each, how
// the sampling pass folds those values into the sample, and how its card shows the sample's figure. The
// pass walks each list once and applies that list's rows to every entity; the builders read the rows to
// make the cards. A list's own totals (servers by state, sessions by state, the processes' user and kernel
// time, the sessions the processes represent) are counted by the pass itself.
#pragma once

#include "LangChanger.Core.h"
#include "WTS.KPI.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <span>

// The list whose entities a row reads; klNone for a card that shows what other rows or the totals fold.
enum class TKPIList : uint8_t
{
    klNone,
    klServers,
    klSessions,
    klProcesses
};

// What a row reads of an entity. A read applies to some entities only (a server with valid counters, a
// connected session, ...); an entity it does not apply to is left out of the row's fold.
enum class TKPIRead : uint8_t
{
    krNone,
    // Servers (online ones only).
    krSessionsOnServer,
    krProcessesOnServer,
    krServerCPU,
    krServerMemory,
    krServerMemoryBytes,
    krDiskFreePercent,
    krDiskFreeBytes,
    krConnectionQuality,
    krDiskBusy,
    krDiskQueue,
    krPagefile,
    krDiskReadMBs,
    krDiskWriteMBs,
    krMemoryUsedGB,
    krMemoryFreeGB,
    krDiskFreeGB,
    krServerRtt,
    krMemoryHeadroomGB,
    krNetworkMBs,
    krServerRDPMBs,
    krUptimeDays,
    // Sessions.
    krIdleMinutes,
    krSessionMinutes,
    krSessionHours,
    krSessionProcesses,
    krFrameQuality,
    krOutputFps,
    krLossy,
    krRetransmitting,
    krLocked,
    krSessionRtt,
    krBandwidthKBs,
    krDisconnectedMinutes,
    krEncodingMs,
    krFramesDropped,
    krPoorQuality,
    krSessionRDPKBs,
    krSessionCPU,
    krSessionMemory,
    krSessionMemoryBytes,
    krClientAddress, // text
    krDomainUser,    // text
    // Processes.
    krProcessMemoryGB,
    krProcessCPU,
    krProcessMemory,
    krProcessMemoryBytes,
    krThreads,
    krHandles,
    krThreadsKnown,
    krHandlesKnown,
    krPagefileGB,
    krPeakGB,
    krPeakMemory,
    krPeakBytes,
    krImage, // text
    krSid,   // text
    krCount
};
constexpr int KPIReadCount = int(TKPIRead::krCount);

// How a row folds the values its read yields. The entity with the worst value of the max and min folds
// (the first one on a tie) becomes the card's subject.
enum class TKPIFold : uint8_t
{
    kfNone,
    kfMax,         // -1 until an entity applies
    kfMaxOfZero,   // 0 without an entity above it
    kfMaxOnceSeen, // -1 until an entity applies, then at least 0
    kfMin,         // -1 until an entity applies
    kfSum,         // from 0
    kfTotal,       // -1 until an entity applies
    kfAverage,     // -1 until an entity applies
    kfCount,       // the entities the read applies to
    kfDistinct     // the distinct texts, compared without regard to ASCII case
};

// How a card shows its figure.
enum class TKPIShow : uint8_t
{
    ksFigure,      // a figure of its quantity, with the unit suffix
    ksDuration,    // minutes as days, hours and minutes
    ksCount,       // a whole number
    ksBandedCount, // a whole number judged on the unrounded figure
    ksShare,       // a count with its share of a total beside it
    ksOfServers,   // a count of servers, judged on another count
    ksInSessions,  // a count beside the number of sessions
    ksPair         // two figures of one quantity
};

// A figure of the sample: a field of either kind, or one worked out of the sample.
struct TKPIField
{
    double TWTSKPISample::*Real = nullptr;
    int32_t TWTSKPISample::*Whole = nullptr;
    double (*Derived)(const TWTSKPISample&) = nullptr;

    double Get(const TWTSKPISample& sample) const
    {
        if (Real)
            return sample.*Real;
        if (Whole)
            return double(sample.*Whole);
        return Derived ? Derived(sample) : -1;
    }
    void Set(TWTSKPISample& sample, double value) const
    {
        if (Real)
            sample.*Real = value;
        else if (Whole)
            sample.*Whole = int32_t(value);
    }
    bool IsSet() const { return Real || Whole || Derived; }
};

struct TKPICardRow
{
    const char* Key;
    // Sampling.
    TKPIList List;
    TKPIRead Read;
    TKPIFold Fold;
    bool Judged;        // the entities past the card's band are counted
    TKPIRead Companion; // a byte count kept beside the subject
    TKPIField Field;    // where the fold lands
    // Showing.
    TKPIShow Show;
    TWTSKPIQuantity Quantity;
    double Scale;
    TKPIField Figure;   // the figure shown; unset: Field
    TKPIField Other;    // the pair's second figure, the share's total or the servers' judged count
    const char* Format; // the share's text
};

namespace KPICardTable
{
using L = TKPIList;
using R = TKPIRead;
using F = TKPIFold;
using Show = TKPIShow;

using Q = TWTSKPIQuantity;
using S = TWTSKPISample;
constexpr double KB = 1024.0;
constexpr double MB = 1048576.0;
constexpr double GB = 1073741824.0;

constexpr TKPIField Real(double S::*member)
{
    return {member, nullptr, nullptr};
}
constexpr TKPIField Whole(int32_t S::*member)
{
    return {nullptr, member, nullptr};
}
constexpr TKPIField Worked(double (*figure)(const S&))
{
    return {nullptr, nullptr, figure};
}

// No figure while every server of the list is still waiting for its first answer.
inline double ServersOnlineFigure(const S& s)
{
    return s.Servers > 0 && s.ServersPending == s.Servers ? -1.0 : double(s.ServersReachable);
}
inline double LockedFigure(const S& s)
{
    return s.SessionsLockKnown < 1 ? -1.0 : double(s.LockedSessions);
}
inline double ProcessesPerSessionFigure(const S& s)
{
    return s.SessionsTotal == 0 ? -1.0 : double(s.Processes) / s.SessionsTotal;
}

constexpr const char* PlainShare = LANG_TEXT("%.0f%%");
constexpr const char* MeasuredShare = LANG_TEXT("%.0f%% of measured");
constexpr const char* ConnectedShare = LANG_TEXT("%.0f%% of connected");

// A card that shows what the totals or other rows fold.
constexpr TKPICardRow Shows(const char* key, TKPIField field, TKPIShow show, Q quantity = Q::kqPlain, double scale = 1,
                            TKPIField other = {}, const char* format = nullptr)
{
    return {key, L::klNone, R::krNone, F::kfNone, false, R::krNone, field, show, quantity, scale, {}, other, format};
}
// A card that folds one read of a list's entities and shows the fold.
constexpr TKPICardRow Folds(const char* key, TKPIList list, TKPIRead read, TKPIFold fold, bool judged, TKPIField field,
                            TKPIShow show, Q quantity = Q::kqPlain, double scale = 1, TKPIRead companion = R::krNone)
{
    return {key, list, read, fold, judged, companion, field, show, quantity, scale, {}, {}, nullptr};
}

constexpr bool Judged = true;
constexpr bool Unjudged = false;

// clang-format off
inline constexpr TKPICardRow Rows[] = {
    // Servers.
    Shows("ServersOnline", Worked(ServersOnlineFigure), Show::ksOfServers, Q::kqPlain, 1, Whole(&S::ServersMissing)),
    Shows("ServersFailing", Whole(&S::ServersFailing), Show::ksOfServers, Q::kqPlain, 1, Whole(&S::ServersFailing)),
    Folds("CPU", L::klServers, R::krServerCPU, F::kfAverage, Unjudged, Real(&S::CPUPercent), Show::ksFigure),
    Folds("BusiestServerCPU", L::klServers, R::krServerCPU, F::kfMax, Judged, Real(&S::BusiestServerCPU), Show::ksFigure),
    Folds("Memory", L::klServers, R::krServerMemory, F::kfAverage, Unjudged, Real(&S::MemoryPercent), Show::ksFigure),
    Folds("BusiestServerMemory", L::klServers, R::krServerMemory, F::kfMax, Judged, Real(&S::BusiestServerMemory), Show::ksFigure, Q::kqPlain, 1, R::krServerMemoryBytes),
    Folds("DiskFree", L::klServers, R::krDiskFreePercent, F::kfMin, Judged, Real(&S::DiskFreePercent), Show::ksFigure, Q::kqPlain, 1, R::krDiskFreeBytes),
    Folds("ConnectionQuality", L::klServers, R::krConnectionQuality, F::kfAverage, Unjudged, Real(&S::ConnectionQuality), Show::ksFigure),
    Folds("DiskBusy", L::klServers, R::krDiskBusy, F::kfMax, Judged, Real(&S::DiskBusyPercent), Show::ksFigure),
    Folds("DiskQueue", L::klServers, R::krDiskQueue, F::kfMax, Judged, Real(&S::DiskQueue), Show::ksFigure),
    Folds("Pagefile", L::klServers, R::krPagefile, F::kfMax, Judged, Real(&S::PagefilePercent), Show::ksFigure),
    Folds("DiskRead", L::klServers, R::krDiskReadMBs, F::kfTotal, Unjudged, Real(&S::DiskReadMBs), Show::ksFigure, Q::kqSpeed, MB),
    Folds("DiskWrite", L::klServers, R::krDiskWriteMBs, F::kfTotal, Unjudged, Real(&S::DiskWriteMBs), Show::ksFigure, Q::kqSpeed, MB),
    Shows("DiskSpeed", Real(&S::DiskSpeedMBs), Show::ksFigure, Q::kqSpeed, MB),
    Shows("DiskReadWrite", Real(&S::DiskReadMBs), Show::ksPair, Q::kqSpeed, MB, Real(&S::DiskWriteMBs)),
    Folds("NetworkTraffic", L::klServers, R::krNetworkMBs, F::kfTotal, Unjudged, Real(&S::NetworkMBs), Show::ksFigure, Q::kqSpeed, MB),
    Folds("RDPTraffic", L::klServers, R::krServerRDPMBs, F::kfTotal, Unjudged, Real(&S::ServerRDPTrafficMBs), Show::ksFigure, Q::kqSpeed, MB),
    Shows("TrafficPair", Real(&S::NetworkMBs), Show::ksPair, Q::kqSpeed, MB, Real(&S::ServerRDPTrafficMBs)),
    Folds("MinUptime", L::klServers, R::krUptimeDays, F::kfMin, Unjudged, Real(&S::MinUptimeDays), Show::ksFigure),
    Folds("MaxUptime", L::klServers, R::krUptimeDays, F::kfMax, Judged, Real(&S::MaxUptimeDays), Show::ksFigure),
    Folds("MemoryHeadroom", L::klServers, R::krMemoryHeadroomGB, F::kfMin, Unjudged, Real(&S::MemoryHeadroomGB), Show::ksFigure, Q::kqSize, GB),
    Folds("MemoryUsed", L::klServers, R::krMemoryUsedGB, F::kfTotal, Unjudged, Real(&S::MemoryUsedGB), Show::ksFigure, Q::kqSize, GB),
    Folds("MemoryFree", L::klServers, R::krMemoryFreeGB, F::kfTotal, Unjudged, Real(&S::MemoryFreeGB), Show::ksFigure, Q::kqSize, GB),
    Shows("MemoryUsedFree", Real(&S::MemoryUsedGB), Show::ksPair, Q::kqSize, GB, Real(&S::MemoryFreeGB)),
    Folds("DiskFreeSpace", L::klServers, R::krDiskFreeGB, F::kfTotal, Unjudged, Real(&S::DiskFreeGB), Show::ksFigure, Q::kqSize, GB),
    Folds("WorstLatency", L::klServers, R::krServerRtt, F::kfMax, Judged, Real(&S::WorstRttMs), Show::ksFigure),
    Folds("SessionsPerServer", L::klServers, R::krSessionsOnServer, F::kfMax, Unjudged, Real(&S::MostSessionsOnServer), Show::ksCount),
    Folds("MostProcessesOnServer", L::klServers, R::krProcessesOnServer, F::kfMax, Unjudged, Real(&S::MostProcessesOnServer), Show::ksCount),
    // Sessions.
    Shows("TotalSessions", Whole(&S::SessionsTotal), Show::ksBandedCount),
    Shows("ActiveSessions", Whole(&S::SessionsActive), Show::ksShare, Q::kqPlain, 1, Whole(&S::SessionsTotal), PlainShare),
    Shows("IdleSessions", Whole(&S::SessionsIdle), Show::ksShare, Q::kqPlain, 1, Whole(&S::SessionsTotal), PlainShare),
    Shows("DisconnectedSessions", Whole(&S::SessionsDisconnected), Show::ksShare, Q::kqPlain, 1, Whole(&S::SessionsTotal), PlainShare),
    Folds("LongestIdle", L::klSessions, R::krIdleMinutes, F::kfMaxOfZero, Judged, Real(&S::LongestIdleMin), Show::ksDuration),
    Folds("LongestSession", L::klSessions, R::krSessionMinutes, F::kfMaxOfZero, Judged, Real(&S::LongestSessionMin), Show::ksDuration),
    Folds("AvgSessionDuration", L::klSessions, R::krSessionHours, F::kfAverage, Unjudged, Real(&S::AvgSessionHours), Show::ksFigure),
    Folds("LongestDisconnected", L::klSessions, R::krDisconnectedMinutes, F::kfMaxOfZero, Judged, Real(&S::LongestDisconnectedMin), Show::ksDuration),
    Folds("MostProcessesInSession", L::klSessions, R::krSessionProcesses, F::kfMaxOfZero, Judged, Real(&S::MostProcessesInSession), Show::ksCount),
    Folds("WorstFrameQuality", L::klSessions, R::krFrameQuality, F::kfMin, Judged, Real(&S::WorstFrameQuality), Show::ksFigure),
    Folds("MinOutputFps", L::klSessions, R::krOutputFps, F::kfMin, Judged, Real(&S::MinOutputFps), Show::ksFigure),
    {"PoorQualitySessions", L::klSessions, R::krPoorQuality, F::kfCount, Unjudged, R::krNone, Whole(&S::PoorQualitySessions), Show::ksShare, Q::kqPlain, 1, {}, Whole(&S::SessionsQualityKnown), MeasuredShare},
    {"LossySessions", L::klSessions, R::krLossy, F::kfCount, Unjudged, R::krNone, Whole(&S::LossySessions), Show::ksShare, Q::kqPlain, 1, {}, Whole(&S::SessionsQualityKnown), MeasuredShare},
    {"RetransmittingSessions", L::klSessions, R::krRetransmitting, F::kfCount, Unjudged, R::krNone, Whole(&S::RetransmittingSessions), Show::ksShare, Q::kqPlain, 1, {}, Whole(&S::SessionsQualityKnown), MeasuredShare},
    {"LockedSessions", L::klSessions, R::krLocked, F::kfCount, Unjudged, R::krNone, Whole(&S::LockedSessions), Show::ksShare, Q::kqPlain, 1, Worked(LockedFigure), Whole(&S::SessionsLockKnown), ConnectedShare},
    Folds("SessionLatency", L::klSessions, R::krSessionRtt, F::kfMax, Judged, Real(&S::WorstSessionRttMs), Show::ksFigure),
    Folds("LowestBandwidth", L::klSessions, R::krBandwidthKBs, F::kfMin, Judged, Real(&S::MinBandwidthKBs), Show::ksFigure, Q::kqSpeed, KB),
    Folds("WorstEncodingTime", L::klSessions, R::krEncodingMs, F::kfMax, Judged, Real(&S::WorstEncodingMs), Show::ksFigure),
    Folds("FramesDropped", L::klSessions, R::krFramesDropped, F::kfMaxOnceSeen, Unjudged, Real(&S::FramesDropped), Show::ksFigure),
    Folds("SessionRDPTraffic", L::klSessions, R::krSessionRDPKBs, F::kfSum, Unjudged, Real(&S::RDPTrafficKBs), Show::ksFigure, Q::kqSpeed, KB),
    Folds("BusiestSessionCPU", L::klSessions, R::krSessionCPU, F::kfMax, Judged, Real(&S::BusiestSessionCPU), Show::ksFigure),
    Folds("BusiestSessionMemory", L::klSessions, R::krSessionMemory, F::kfMax, Judged, Real(&S::BusiestSessionMemory), Show::ksFigure, Q::kqPlain, 1, R::krSessionMemoryBytes),
    Folds("ClientAddresses", L::klSessions, R::krClientAddress, F::kfDistinct, Unjudged, Whole(&S::ClientAddresses), Show::ksInSessions),
    Folds("UniqueUsers", L::klSessions, R::krDomainUser, F::kfDistinct, Unjudged, Whole(&S::UniqueUsers), Show::ksInSessions),
    // Processes.
    Shows("Processes", Whole(&S::Processes), Show::ksCount),
    Shows("ProcessesPerSession", Worked(ProcessesPerSessionFigure), Show::ksFigure),
    Folds("ProcessMemory", L::klProcesses, R::krProcessMemoryGB, F::kfSum, Unjudged, Real(&S::ProcessMemoryGB), Show::ksFigure, Q::kqSize, GB),
    {"ProcessMemoryPeak", L::klProcesses, R::krPeakGB, F::kfSum, Unjudged, R::krNone, Real(&S::PeakProcessMemoryGB), Show::ksPair, Q::kqSize, GB, Real(&S::ProcessMemoryGB), Real(&S::PeakProcessMemoryGB), nullptr},
    Folds("ProcessPagefile", L::klProcesses, R::krPagefileGB, F::kfSum, Unjudged, Real(&S::ProcessPagefileGB), Show::ksFigure, Q::kqSize, GB),
    Folds("HeaviestProcessCPU", L::klProcesses, R::krProcessCPU, F::kfMax, Judged, Real(&S::HeaviestProcessCPU), Show::ksFigure),
    Folds("HeaviestProcessMemory", L::klProcesses, R::krProcessMemory, F::kfMax, Judged, Real(&S::HeaviestProcessMemory), Show::ksFigure, Q::kqPlain, 1, R::krProcessMemoryBytes),
    Folds("PeakProcessMemory", L::klProcesses, R::krPeakMemory, F::kfMax, Judged, Real(&S::PeakProcessMemory), Show::ksFigure, Q::kqPlain, 1, R::krPeakBytes),
    Folds("Threads", L::klProcesses, R::krThreads, F::kfSum, Unjudged, Real(&S::Threads), Show::ksFigure),
    Folds("Handles", L::klProcesses, R::krHandles, F::kfSum, Unjudged, Real(&S::Handles), Show::ksFigure),
    Folds("MostThreadsInProcess", L::klProcesses, R::krThreadsKnown, F::kfMax, Judged, Real(&S::MostThreadsInProcess), Show::ksCount),
    Folds("MostHandlesInProcess", L::klProcesses, R::krHandlesKnown, F::kfMax, Judged, Real(&S::MostHandlesInProcess), Show::ksBandedCount),
    Shows("ProcessUserKernel", Real(&S::ProcessUserShare), Show::ksPair, Q::kqPlain, 1, Real(&S::ProcessKernelShare)),
    Folds("DistinctImages", L::klProcesses, R::krImage, F::kfDistinct, Unjudged, Whole(&S::DistinctImages), Show::ksCount),
    Folds("UsersRepresented", L::klProcesses, R::krSid, F::kfDistinct, Unjudged, Whole(&S::UsersRepresented), Show::ksCount),
    Shows("SessionsRepresented", Whole(&S::SessionsRepresented), Show::ksCount),
};
// clang-format on
} // namespace KPICardTable

inline constexpr std::span<const TKPICardRow> KPICardRows = KPICardTable::Rows;
constexpr size_t KPICardRowCount = std::size(KPICardTable::Rows);
