/*
 * Turns a collector's results into an immutable, numbered snapshot and works out what changed
 * since the previous one. Build copies the maps, then DiffMaps walks the old and new map side by
 * side: an identity test tells whether a shared key still means the same entity, and a column
 * comparison tells what moved. The diff's records point into the new map, so the copy has to be in
 * place before the diff is made. The sequence counter is the one piece of state shared between
 * calls.
 */
#include "WTS.Snapshot.h"

#include "Common.AsciiText.h"
#include "WTS.Columns.h"

#include <atomic>

namespace WTSSnapshot
{
// Incremented before use, so the first snapshot gets 1 and 0 stays free to mean that a diff has no
// base.
std::atomic<uint64_t> LastSequence{0};

// Needs two maps ordered by the same key order, and after must outlive the result. With keys 1, 3,
// 4 before and 1, 2, 4 after, 1 is compared, 2 is smaller than 3 and is added, 3 is smaller than 4
// and is removed, then 4 is compared. Taking the smaller key first is what keeps the lists
// ascending.
template <class TMap, class TSame, class TChanges>
TEntityDiff<typename TMap::mapped_type> DiffMaps(const TMap& before, const TMap& after, TSame same, TChanges changes)
{
    TEntityDiff<typename TMap::mapped_type> diff;
    auto old = before.begin();
    auto now = after.begin();
    // Both maps are ordered by key: one merge pass.
    while (old != before.end() || now != after.end())
    {
        // The end tests come first so that no end iterator is read: once now has run out, the loop
        // condition guarantees that old is still valid.
        if (now == after.end() || (old != before.end() && old->first < now->first))
            diff.Removed.push_back((old++)->first);
        else if (old == before.end() || now->first < old->first)
        {
            diff.Added.push_back({now->first, &now->second});
            ++now;
        }
        else
        {
            // The key now belongs to another entity, so it goes into both lists and no columns are
            // compared. Whoever applies the diff has to take removals before additions, or the new
            // record would be deleted again.
            if (!same(old->second, now->second))
            {
                diff.Removed.push_back(old->first);
                diff.Added.push_back({now->first, &now->second});
            }
            else if (const TColumnMask columns = changes(old->second, now->second))
                diff.Changed.push_back({now->first, columns, &now->second});
            ++old;
            ++now;
        }
    }
    return diff;
}
} // namespace WTSSnapshot

using namespace WTSSnapshot;

// Bits 62 and 63 of the mask belong to UnshownNumbersBit and RecordChangedBit; a list grown to 62
// columns stops the build here instead of reaching them.
static_assert(UserColumnCount < 62 && ProcessColumnCount < 62, "the unshown fields' bits are past every column");

#define KORVANE_COLUMN_IF(condition, column)                                                                           \
    if (condition)                                                                                                     \
    mask |= ColumnBit(column)

// One field can mark several columns: a new State marks ucState, ucConnectedTime,
// ucConnectionQuality and ucLocked. A field left out of a column's condition would let that column
// change unnoticed.
TColumnMask UserColumnChanges(const TWTSUserData& a, const TWTSUserData& b)
{
    TColumnMask mask = 0;
    KORVANE_COLUMN_IF(a.UserName != b.UserName, ucUserName);
    KORVANE_COLUMN_IF(a.DomainName != b.DomainName, ucDomainName);
    KORVANE_COLUMN_IF(a.CountProcesses != b.CountProcesses, ucProcessCount);
    KORVANE_COLUMN_IF(a.CPUUsage != b.CPUUsage, ucCPUUsage);
    KORVANE_COLUMN_IF(a.MemoryUsage != b.MemoryUsage, ucMemoryUsage);
    KORVANE_COLUMN_IF(a.MemoryUsagePercent != b.MemoryUsagePercent, ucMemoryPercent);
    KORVANE_COLUMN_IF(a.SessionId != b.SessionId, ucSessionId);
    KORVANE_COLUMN_IF(a.SessionName != b.SessionName, ucSessionName);
    KORVANE_COLUMN_IF(a.State != b.State || a.StateStr != b.StateStr, ucState);
    KORVANE_COLUMN_IF(a.HostName != b.HostName, ucHostName);
    KORVANE_COLUMN_IF(a.FarmName != b.FarmName, ucFarmName);
    KORVANE_COLUMN_IF(a.LogonTime != b.LogonTime, ucLogonTime);
    KORVANE_COLUMN_IF(a.ConnectTime != b.ConnectTime, ucConnectTime);
    KORVANE_COLUMN_IF(a.DisconnectTime != b.DisconnectTime, ucDisconnectTime);
    KORVANE_COLUMN_IF(a.LastInputTime != b.LastInputTime, ucLastInputTime);
    // Idle time is followed through the last input alone; CurrentTime is not in the condition, so
    // a session left untouched does not mark this column at every refresh.
    KORVANE_COLUMN_IF(a.LastInputTime != b.LastInputTime, ucIdleTime);
    KORVANE_COLUMN_IF(a.RDPReceivedRate != b.RDPReceivedRate, ucRdpReceived);
    KORVANE_COLUMN_IF(a.RDPSendRate != b.RDPSendRate, ucRdpSent);
    KORVANE_COLUMN_IF(a.ClientName != b.ClientName, ucClientName);
    KORVANE_COLUMN_IF(a.ClientAddress != b.ClientAddress, ucClientAddress);
    KORVANE_COLUMN_IF(a.ClientBuildNumber != b.ClientBuildNumber || a.ClientBuildNumberStr != b.ClientBuildNumberStr,
                      ucClientType);
    KORVANE_COLUMN_IF(a.ClientDisplay != b.ClientDisplay || a.HRes != b.HRes, ucClientDisplay);
    KORVANE_COLUMN_IF(a.ClientDirectory != b.ClientDirectory, ucClientDirectory);
    KORVANE_COLUMN_IF(a.WorkDirectory != b.WorkDirectory, ucWorkDirectory);
    KORVANE_COLUMN_IF(a.InitialProgram != b.InitialProgram, ucInitialProgram);
    KORVANE_COLUMN_IF(a.TcpRtt != b.TcpRtt, ucTcpRtt);
    KORVANE_COLUMN_IF(a.TcpBandwidth != b.TcpBandwidth, ucTcpBandwidth);
    KORVANE_COLUMN_IF(a.OutputFps != b.OutputFps, ucOutputFps);
    KORVANE_COLUMN_IF(a.InputFps != b.InputFps, ucInputFps);
    KORVANE_COLUMN_IF(a.FrameQuality != b.FrameQuality, ucFrameQuality);
    KORVANE_COLUMN_IF(a.LossRate != b.LossRate, ucLossRate);
    KORVANE_COLUMN_IF(a.RetransmissionRate != b.RetransmissionRate, ucRetransmissionRate);
    KORVANE_COLUMN_IF(a.FecRate != b.FecRate, ucFecRate);
    KORVANE_COLUMN_IF(a.FramesSkippedClient != b.FramesSkippedClient, ucSkippedClient);
    KORVANE_COLUMN_IF(a.FramesSkippedNetwork != b.FramesSkippedNetwork, ucSkippedNetwork);
    KORVANE_COLUMN_IF(a.FramesSkippedServer != b.FramesSkippedServer, ucSkippedServer);
    KORVANE_COLUMN_IF(a.AvgEncodingTime != b.AvgEncodingTime, ucEncodingTime);
    KORVANE_COLUMN_IF(a.HandleCount != b.HandleCount, ucHandles);
    KORVANE_COLUMN_IF(a.ThreadCount != b.ThreadCount, ucThreads);
    KORVANE_COLUMN_IF(a.LogonTime != b.LogonTime, ucSessionDuration);
    KORVANE_COLUMN_IF(a.ConnectTime != b.ConnectTime || a.State != b.State, ucConnectedTime);
    KORVANE_COLUMN_IF(a.ConnectionQualityScore != b.ConnectionQualityScore ||
                          a.ConnectionQuality != b.ConnectionQuality || a.State != b.State,
                      ucConnectionQuality);
    KORVANE_COLUMN_IF(a.State != b.State || a.SessionFlags != b.SessionFlags, ucLocked);
    bool otherNumbers = false;
    TWTSUserData::ForEachUnshownNumber(a, b,
                                       [&](const auto& x, const auto& y) { otherNumbers = otherNumbers || x != y; });
    if (otherNumbers)
        mask |= UnshownNumbersBit;
    if (a.DeviceId != b.DeviceId)
        mask |= RecordChangedBit;
    return mask;
}

TColumnMask ProcessColumnChanges(const TWTSProcessData& a, const TWTSProcessData& b)
{
    TColumnMask mask = 0;
    KORVANE_COLUMN_IF(a.ProcessName != b.ProcessName, pcProcessName);
    KORVANE_COLUMN_IF(a.ProcessId != b.ProcessId, pcPid);
    KORVANE_COLUMN_IF(a.SessionId != b.SessionId, pcSessionId);
    KORVANE_COLUMN_IF(a.UserName != b.UserName, pcUserName);
    KORVANE_COLUMN_IF(a.UserSidString != b.UserSidString, pcUserSid);
    KORVANE_COLUMN_IF(a.CPUUsage != b.CPUUsage, pcCPUUsage);
    KORVANE_COLUMN_IF(a.CPUTime != b.CPUTime, pcCPUTime);
    KORVANE_COLUMN_IF(a.MemoryUsage != b.MemoryUsage, pcMemoryUsage);
    KORVANE_COLUMN_IF(a.MemoryUsagePercent != b.MemoryUsagePercent, pcMemoryPercent);
    KORVANE_COLUMN_IF(a.PeakWorkingSetSize != b.PeakWorkingSetSize, pcPeakMemory);
    KORVANE_COLUMN_IF(a.PagefileUsage != b.PagefileUsage, pcPagefile);
    KORVANE_COLUMN_IF(a.PeakPagefileUsage != b.PeakPagefileUsage, pcPeakPagefile);
    KORVANE_COLUMN_IF(a.NumberOfThreads != b.NumberOfThreads, pcThreads);
    KORVANE_COLUMN_IF(a.HandleCount != b.HandleCount, pcHandles);
    // CPUTime is the sum of these two times, so they can differ while it stays the same: user 3 to
    // 4 and kernel 5 to 4 both add up to 8, which leaves pcCPUTime clear and sets this bit.
    if (a.UserTime != b.UserTime || a.KernelTime != b.KernelTime ||
        a.PeakMemoryUsagePercent != b.PeakMemoryUsagePercent)
        mask |= UnshownNumbersBit;
    return mask;
}

#undef KORVANE_COLUMN_IF

// Case is ignored for ASCII letters: ANNA turning into anna stays the same session and is reported
// as a changed ucUserName, not as a removal and an addition.
bool SameUserIdentity(const TWTSUserData& a, const TWTSUserData& b)
{
    return SameTextAscii(a.UserName, b.UserName) && SameTextAscii(a.DomainName, b.DomainName);
}

// The map's key is the process id, so the name is what tells a reused id. The same program started
// again under an old id passes as the same process, its differences reported as column changes.
bool SameProcessIdentity(const TWTSProcessData& a, const TWTSProcessData& b)
{
    return SameTextAscii(a.ProcessName, b.ProcessName);
}

TUserDiff DiffUsers(const TWTSUserMap& before, const TWTSUserMap& after)
{
    return DiffMaps(before, after, SameUserIdentity, UserColumnChanges);
}

TProcessDiff DiffProcesses(const TWTSProcessMap& before, const TWTSProcessMap& after)
{
    return DiffMaps(before, after, SameProcessIdentity, ProcessColumnChanges);
}

std::shared_ptr<const TWTSServerSnapshot>
TWTSServerSnapshot::Build(const QString& serverKey, const IWTSDataUpdate& data, TRetrieveStatus status,
                          const std::shared_ptr<const TWTSServerSnapshot>& previous)
{
    auto snapshot = std::make_shared<TWTSServerSnapshot>();
    snapshot->ServerKey = serverKey;
    snapshot->Sequence = ++LastSequence;
    snapshot->Status = status;
    snapshot->Timestamp = data.GetTimestamp();
    snapshot->ServerData = data.GetWTSServerData();
    if (snapshot->ServerData.SessionsValid)
    {
        snapshot->Users = std::make_shared<const TWTSUserMap>(data.GetUsers());
        // Without an earlier session map the diff stays empty with BaseSequence 0, which asks for
        // a full apply.
        if (previous && previous->Users)
        {
            snapshot->UsersDiff = DiffUsers(*previous->Users, *snapshot->Users);
            // Set after the diff is assigned, since that assignment replaces the whole struct and
            // DiffMaps leaves the number at 0.
            snapshot->UsersDiff.BaseSequence = previous->Sequence;
        }
    }
    if (snapshot->ServerData.ProcessesValid)
    {
        snapshot->Processes = std::make_shared<const TWTSProcessMap>(data.GetProcesses());
        if (previous && previous->Processes)
        {
            snapshot->ProcessesDiff = DiffProcesses(*previous->Processes, *snapshot->Processes);
            snapshot->ProcessesDiff.BaseSequence = previous->Sequence;
        }
    }
    return snapshot;
}
