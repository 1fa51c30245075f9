#include "WTS.Server.DataUpdate.h"

#include "Common.AsciiText.h"
#include "Common.CancellationToken.h"
#include "Common.Format.h"
#include "Common.Math.h"
#include "Common.SidCache.h"
#include "Common.WorkerPools.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "PDH.Constants.h"
#include "PDH.Utils.h"
#include "Platform.Errors.h"
#include "Platform.Registry.h"
#include "Platform.Wmi.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace WTSDataUpdate
{
const QString Category = QStringLiteral("WTSDataUpdate");
constexpr int GroupCount = 3;

// Messages that start with "[%s]" stay as they are; the others are translated before formatting.
QString Tr(const char* text)
{
    return TLangChanger::T(QString::fromLatin1(text));
}

QString SystemText(uint32_t code)
{
    return QString::fromStdString(platform::SystemErrorMessage(code));
}

[[noreturn]] void RaiseApiError(const char* format, uint32_t code)
{
    throw EWTSApiError(code, Format(Tr(format), {code, SystemText(code)}));
}

// Distinct SIDs kept at most; a server never comes near it, the bound only caps odd data.
constexpr size_t MaxOwners = 4096;

struct TKeepAll
{
    template <class TItem> bool operator()(const TItem&) const { return true; }
};

// Makes records hold one record per item of the range that is kept (items sorted by key; a
// repeated key takes the last item): the nodes of keys it held already are updated in place, new
// keys are added and the others erased, all in one pass along both.
template <class TMap, class TRange, class TKeyOf, class TUpdate, class TKeep = TKeepAll>
void MergeRecords(TMap& records, const TRange& items, TKeyOf keyOf, TUpdate update, TKeep keep = {})
{
    auto node = records.begin();
    for (const auto& item : items)
    {
        if (!keep(item))
            continue;
        const auto key = keyOf(item);
        while (node != records.end() && node->first < key)
            node = records.erase(node);
        if (node == records.end() || node->first != key)
            node = records.try_emplace(node, key); // a repeated key finds the node it made just before
        update(node->second, item);
        ++node;
    }
    records.erase(node, records.end());
}

// The system hands its arrays out in any order; the merge wants them by key, repeated keys in
// their order.
template <class TItem, class TKeyOf> void SortByKey(std::vector<TItem>& items, TKeyOf keyOf)
{
    auto byKey = [&](const TItem& a, const TItem& b) { return keyOf(a) < keyOf(b); };
    if (!std::is_sorted(items.begin(), items.end(), byKey))
        std::stable_sort(items.begin(), items.end(), byKey);
}

// Sessions by counter instance name (CounterInstanceName), to match the items of the per-session
// counter arrays without making a text per item; a name two sessions share goes to the later one.
class TSessionInstances
{
public:
    TSessionInstances(TWTSSessionMap& sessions, bool remoteFXOnly)
    {
        for (auto& [id, session] : sessions)
            if (remoteFXOnly ? session.SessionName.contains(u'#') : !session.SessionName.isEmpty())
                FEntries.emplace_back(CounterInstanceName(session.SessionName), &session);
        std::stable_sort(FEntries.begin(), FEntries.end(),
                         [](const TEntry& a, const TEntry& b) { return CompareLowered(a.first, b.first) < 0; });
        // Of equal names the last one stays.
        auto kept = FEntries.begin();
        for (auto entry = FEntries.begin(); entry != FEntries.end(); ++entry)
        {
            auto next = std::next(entry);
            if (next == FEntries.end() || CompareLowered(entry->first, next->first) != 0)
                *kept++ = std::move(*entry);
        }
        FEntries.erase(kept, FEntries.end());
    }

    // The session of an instance as the counter library names it, in any case.
    TWTSSessionData* Find(const std::u16string& instance) const
    {
        const QStringView name(instance.data(), qsizetype(instance.size()));
        auto found = std::lower_bound(FEntries.begin(), FEntries.end(), name, [](const TEntry& entry, QStringView key)
                                      { return CompareLowered(entry.first, key) < 0; });
        return found != FEntries.end() && CompareLowered(found->first, name) == 0 ? found->second : nullptr;
    }

private:
    using TEntry = std::pair<QString, TWTSSessionData*>;

    // A lower-case name against another name lowered as LowerAscii would.
    static int CompareLowered(QStringView lowered, QStringView other)
    {
        const qsizetype n = std::min(lowered.size(), other.size());
        for (qsizetype i = 0; i < n; ++i)
        {
            const char16_t a = lowered[i].unicode();
            const char16_t b = LowerAsciiChar(other[i].unicode());
            if (a != b)
                return a < b ? -1 : 1;
        }
        return lowered.size() == other.size() ? 0 : (lowered.size() < other.size() ? -1 : 1);
    }

    std::vector<TEntry> FEntries;
};

// The previous refresh's CPU times, read along the processes in ascending id order.
class TPreviousCPUTimes
{
public:
    explicit TPreviousCPUTimes(const std::vector<std::pair<uint32_t, int64_t>>& times)
        : FAt(times.begin()), FEnd(times.end())
    {
    }

    // A new process, or an id now used by another process, counts with its whole CPU time.
    int64_t Delta(uint32_t processId, int64_t cpuTime)
    {
        while (FAt != FEnd && FAt->first < processId)
            ++FAt;
        if (FAt != FEnd && FAt->first == processId && cpuTime >= FAt->second)
            return cpuTime - FAt->second;
        return cpuTime;
    }

private:
    std::vector<std::pair<uint32_t, int64_t>>::const_iterator FAt;
    std::vector<std::pair<uint32_t, int64_t>>::const_iterator FEnd;
};
} // namespace WTSDataUpdate

uint32_t ErrorCodeOf(const std::exception& e)
{
    if (const auto* api = dynamic_cast<const EWTSApiError*>(&e))
        return api->ErrorCode();
    return 0;
}

TWTSDataUpdate::TWTSDataUpdate(const QString& serverName) : FServerName(serverName) {}

TWTSDataUpdate::~TWTSDataUpdate()
{
    Disconnect();
}

TRetrieveStatus TWTSDataUpdate::RetrieveData()
{
    std::unique_lock refresh(FRetrieveLock, std::try_to_lock);
    if (!refresh.owns_lock())
    {
        LogWarning(WTSDataUpdate::Category,
                   WTSDataUpdate::Tr("Skipped a data refresh for server %s: the previous one is still running"),
                   {FServerName});
        return TRetrieveStatus::rsSkipped;
    }
    // A cancel that arrived before this refresh is dropped.
    FCancelRequested.store(0);
    FWTSServerData.Failures.clear();
    TRetrieveStatus result = TRetrieveStatus::rsAllFailed;
    LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Starting data retrieval"), {FServerName});

    int succeeded = 0;
    bool sessionsValid = false;
    bool processesValid = false;
    bool renewing = false; // the records are being collected anew
    bool sessionsCollected = false;
    bool processesCollected = false;
    try
    {
        if (CounterRetryDue())
        {
            LogInfo(WTSDataUpdate::Category, WTSDataUpdate::Tr("Retrying PDH initialization on server %s"),
                    {FServerName});
            Disconnect();
        }
        EnsureConnected();
        CheckCancelled();
        StartBackgroundSetup();
        FPDHUsable = CountersInitialized();
        // One reading of the clock and the time zone for every time of this refresh.
        FTimes = std::make_unique<TLocalTimeConversion>();
        FTimestamp = FTimes->Now();
        ++FRefreshCount;
        RememberProcessCPUTimes();
        renewing = true;

        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Group 1: Sessions and Users"), {FServerName});
        sessionsValid = RunGroup(TCollectGroup::cgSessions, "Couldn't query sessions and users on server %s: %s",
                                 [this, &sessionsCollected]
                                 {
                                     EnumerateServerSessions();
                                     CheckCancelled();
                                     QuerySessionInfoEx();
                                     CheckCancelled();
                                     BuildUsers();
                                     CheckCancelled();
                                     QueryClientInfo();
                                     sessionsCollected = true;
                                     CheckCancelled();
                                     LogDebug(WTSDataUpdate::Category,
                                              QStringLiteral("[%s] Group 1 OK: %d sessions, %d users"),
                                              {FServerName, int(FSessions.size()), int(FUsers.size())});
                                     return true;
                                 });
        succeeded += sessionsValid ? 1 : 0;

        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Group 2: Processes"), {FServerName});
        processesValid = RunGroup(TCollectGroup::cgProcesses, "Couldn't query processes on server %s: %s",
                                  [this, &processesCollected]
                                  {
                                      EnumerateServerProcesses();
                                      processesCollected = true;
                                      CheckCancelled();
                                      LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Group 2 OK: %d processes"),
                                               {FServerName, int(FProcesses.size())});
                                      return true;
                                  });
        succeeded += processesValid ? 1 : 0;
        DropUncollectedRecords(sessionsCollected, processesCollected);

        succeeded += RunGroup(TCollectGroup::cgCounters, "Couldn't query PDH counters on server %s: %s",
                              [this] { return CollectCounterGroup(); })
                         ? 1
                         : 0;

        FinalizeTotals(sessionsValid, processesValid);
        result = succeeded == WTSDataUpdate::GroupCount ? TRetrieveStatus::rsAllSucceeded
                 : succeeded > 0                        ? TRetrieveStatus::rsPartialSuccess
                                                        : TRetrieveStatus::rsAllFailed;
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Data retrieval completed: %d/%d groups, result=%d"),
                 {FServerName, succeeded, WTSDataUpdate::GroupCount, int(result)});
    }
    catch (const EOperationCancelledException&)
    {
        if (renewing)
            DropUncollectedRecords(sessionsCollected, processesCollected);
        AddFailure(TimeoutFailure());
        if (succeeded > 0)
        {
            FinalizeTotals(sessionsValid, processesValid);
            result = TRetrieveStatus::rsPartialSuccess;
        }
        LogInfo(WTSDataUpdate::Category,
                WTSDataUpdate::Tr("Data retrieval from server %s canceled after %d of %d groups"),
                {FServerName, succeeded, WTSDataUpdate::GroupCount});
    }
    catch (const std::exception& e)
    {
        LogError(WTSDataUpdate::Category, WTSDataUpdate::Tr("Couldn't retrieve data from server %s: %s"),
                 {FServerName, ExceptionMessage(e)});
        if (renewing)
            DropUncollectedRecords(sessionsCollected, processesCollected);
        AddFailure(TCollectGroup::cgConnection, ErrorCodeOf(e), false);
        Disconnect();
    }
    return result;
}

void TWTSDataUpdate::Cancel()
{
    FCancelRequested.exchange(1);
    LogInfo(WTSDataUpdate::Category, WTSDataUpdate::Tr("Cancel requested for server %s"), {FServerName});
}

void TWTSDataUpdate::Disconnect()
{
    std::unique_lock refresh(FRetrieveLock, std::try_to_lock);
    if (!refresh.owns_lock())
    {
        LogWarning(WTSDataUpdate::Category,
                   WTSDataUpdate::Tr("Didn't disconnect from server %s: its data is still being retrieved"),
                   {FServerName});
        return;
    }
    LogInfo(WTSDataUpdate::Category, WTSDataUpdate::Tr("Disconnecting from server %s"), {FServerName});
    ResetCounterState();
    if (FServerHandle != platform::WtsNotConnected)
    {
        platform::WtsApi()->CloseServer(FServerHandle);
        FServerHandle = platform::WtsNotConnected;
    }
    LogInfo(WTSDataUpdate::Category, WTSDataUpdate::Tr("Disconnected from server %s"), {FServerName});
}

void TWTSDataUpdate::Connect()
{
    LogInfo(WTSDataUpdate::Category, WTSDataUpdate::Tr("Connecting to server %s"), {FServerName});
    if (FServerHandle == platform::WtsNotConnected)
    {
        FServerHandle = OpenServerHandle(FServerName);
        CheckCancelled();
        LogInfo(WTSDataUpdate::Category, WTSDataUpdate::Tr("Connected to server %s"), {FServerName});
    }
    else
        LogInfo(WTSDataUpdate::Category, WTSDataUpdate::Tr("Already connected to server %s"), {FServerName});
}

platform::WtsHandle TWTSDataUpdate::OpenServerHandle(const QString& name)
{
    const platform::WtsHandle handle = platform::WtsApi()->OpenServer(name.toStdU16String());
    if (handle != 0 && handle != platform::WtsNotConnected)
    {
        LogInfo(WTSDataUpdate::Category, WTSDataUpdate::Tr("Opened a connection to server %s"), {name});
        return handle;
    }
    const uint32_t code = platform::GetLastError();
    throw EWTSApiError(code, Format(WTSDataUpdate::Tr("Couldn't connect to server %s (0x%.8x): %s"),
                                    {name, code, WTSDataUpdate::SystemText(code)}));
}

void TWTSDataUpdate::EnsureConnected()
{
    if (FServerHandle != platform::WtsNotConnected)
        return;
    LogInfo(WTSDataUpdate::Category, WTSDataUpdate::Tr("Not connected to server %s, connecting now"), {FServerName});
    Connect();
}

bool TWTSDataUpdate::RunGroup(TCollectGroup group, const char* errorFormat, const std::function<bool()>& body)
{
    try
    {
        return body();
    }
    catch (const EOperationCancelledException&)
    {
        throw;
    }
    catch (const std::exception& e)
    {
        LogError(WTSDataUpdate::Category, WTSDataUpdate::Tr(errorFormat), {FServerName, ExceptionMessage(e)});
        AddFailure(group, ErrorCodeOf(e), false);
        return false;
    }
}

void TWTSDataUpdate::CheckCancelled() const
{
    if (FCancelRequested.load() != 0)
        throw EOperationCancelledException(TLangChanger::T(QStringLiteral("Operation canceled")));
}

void TWTSDataUpdate::AddFailure(TCollectGroup group, uint32_t code, bool isPdh)
{
    FWTSServerData.Failures.append(TCollectFailure{group, code, isPdh});
}

void TWTSDataUpdate::AddFailure(const TCollectFailure& failure)
{
    FWTSServerData.Failures.append(failure);
}

void TWTSDataUpdate::RememberProcessCPUTimes()
{
    FPrevProcessCPUTime.clear();
    FPrevProcessCPUTime.reserve(FProcesses.size());
    for (const auto& [id, process] : FProcesses)
        FPrevProcessCPUTime.emplace_back(id, process.UserTime + process.KernelTime);
}

void TWTSDataUpdate::DropUncollectedRecords(bool sessionsCollected, bool processesCollected)
{
    if (!sessionsCollected)
    {
        FSessions.clear();
        FUsers.clear();
    }
    if (!processesCollected)
        FProcesses.clear();
}

void TWTSDataUpdate::EnumerateServerSessions()
{
    std::vector<platform::WtsSessionInfo1> sessions;
    if (!platform::WtsApi()->EnumerateSessionsEx(FServerHandle, sessions))
        WTSDataUpdate::RaiseApiError("Couldn't enumerate sessions (0x%.8x): %s", platform::GetLastError());
    auto idOf = [](const platform::WtsSessionInfo1& info) { return info.SessionId; };
    WTSDataUpdate::SortByKey(sessions, idOf);
    WTSDataUpdate::MergeRecords(FSessions, sessions, idOf,
                                [](TWTSSessionData& session, const platform::WtsSessionInfo1& info)
                                { session.Assign(info); });
    if (sessions.empty())
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] No sessions found"), {FServerName});
    else
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Enumerated %d sessions"),
                 {FServerName, int(sessions.size())});
}

void TWTSDataUpdate::QuerySessionInfoEx()
{
    auto api = platform::WtsApi();
    if (!FTimes)
        FTimes = std::make_unique<TLocalTimeConversion>();
    platform::WtsInfoExLevel1 info;
    for (auto& [id, session] : FSessions)
        if (api->QuerySessionInfoEx(FServerHandle, id, info))
            session.UpdateSessionInfoEx(info, *FTimes);
    LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Extended session information collected"), {FServerName});
}

void TWTSDataUpdate::BuildUsers()
{
    WTSDataUpdate::MergeRecords(
        FUsers, FSessions, [](const auto& entry) { return entry.first; },
        [](TWTSUserData& user, const auto& entry) { user.AssignSession(entry.second); },
        [](const auto& entry) { return !entry.second.UserName.isEmpty(); });
    LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Found %d users"), {FServerName, int(FUsers.size())});
}

void TWTSDataUpdate::QueryClientInfo()
{
    auto api = platform::WtsApi();
    platform::WtsClientInfo client;
    for (auto& [id, user] : FUsers)
        if (api->QueryClientInfo(FServerHandle, id, client))
            user.UpdateClientInfo(client);
        else
            user.ClearClientInfo();
}

void TWTSDataUpdate::EnumerateServerProcesses()
{
    std::vector<platform::WtsProcessInfoEx> processes;
    if (!platform::WtsApi()->EnumerateProcessesEx(FServerHandle, platform::WtsAnySession, processes))
        WTSDataUpdate::RaiseApiError("Couldn't enumerate processes (0x%.8x): %s", platform::GetLastError());
    auto idOf = [](const platform::WtsProcessInfoEx& info) { return info.ProcessId; };
    WTSDataUpdate::SortByKey(processes, idOf);
    WTSDataUpdate::MergeRecords(FProcesses, processes, idOf,
                                [this](TWTSProcessData& process, const platform::WtsProcessInfoEx& info)
                                {
                                    const TProcessOwner& owner = OwnerOf(info);
                                    process.Assign(info, owner.SidString, owner.UserName);
                                });
    if (processes.empty())
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] No processes found"), {FServerName});
    else
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Enumerated %d processes"),
                 {FServerName, int(processes.size())});
}

const TWTSDataUpdate::TProcessOwner& TWTSDataUpdate::OwnerOf(const platform::WtsProcessInfoEx& info)
{
    if (TWTSProcessData::RunsAsLocalSystem(info.ProcessId))
    {
        if (FLocalSystemOwner.Refresh != FRefreshCount)
        {
            if (FLocalSystemOwner.SidString.isEmpty())
                FLocalSystemOwner.SidString = TWTSProcessData::LocalSystemSidText();
            FLocalSystemOwner.UserName = CachedAccountName(FLocalSystemOwner.SidString);
            FLocalSystemOwner.Refresh = FRefreshCount;
        }
        return FLocalSystemOwner;
    }
    static const TProcessOwner noOwner;
    if (info.UserSid.empty())
        return noOwner;
    const std::string_view bytes(reinterpret_cast<const char*>(info.UserSid.data()), info.UserSid.size());
    auto found = FOwners.find(bytes);
    if (found == FOwners.end())
    {
        if (FOwners.size() >= WTSDataUpdate::MaxOwners)
            FOwners.clear();
        found = FOwners.emplace(std::string(bytes), TProcessOwner{SidToString(info.UserSid), QString(), 0}).first;
    }
    TProcessOwner& owner = found->second;
    if (owner.Refresh != FRefreshCount)
    {
        owner.UserName = SidToAccountName(info.UserSid, owner.SidString);
        owner.Refresh = FRefreshCount;
    }
    return owner;
}

void TWTSDataUpdate::FinalizeTotals(bool sessionsValid, bool processesValid)
{
    FWTSServerData.SessionsValid = sessionsValid;
    FWTSServerData.ProcessesValid = processesValid;
    // Without counters the physical memory alone still gives the memory percentages.
    const uint64_t physicalMemory = PhysicalMemoryTotal();
    if (!FPDHUsable && physicalMemory > 0)
        FWTSServerData.MemoryTotal = physicalMemory;
    ComputeDerivedValues();
    if (sessionsValid)
        CopySessionStatsToUsers();
}

void TWTSDataUpdate::ComputeServerAverages()
{
    TWTSServerData& d = FWTSServerData;
    d.RDPReceivedRate = 0;
    d.RDPSendRate = 0;
    // Means over the values above 0; a mean over no values leaves the field as it is.
    struct TMean
    {
        double Sum = 0;
        int Count = 0;
        void Add(double value)
        {
            if (value > 0)
            {
                Sum += value;
                ++Count;
            }
        }
        void AssignTo(double& field) const
        {
            if (Count > 0)
                field = Sum / Count;
        }
    };
    TMean rtt, outputFps, inputFps, frameQuality;
    QList<double> scores;
    for (const auto& [id, s] : FSessions)
    {
        d.RDPReceivedRate += s.RDPReceivedRate;
        d.RDPSendRate += s.RDPSendRate;
        rtt.Add(s.TcpRtt);
        outputFps.Add(s.OutputFps);
        inputFps.Add(s.InputFps);
        frameQuality.Add(s.FrameQuality);
        if (s.ConnectionQualityScore > 0)
            scores.append(s.ConnectionQualityScore);
    }
    rtt.AssignTo(d.AvgTcpRtt);
    outputFps.AssignTo(d.AvgOutputFps);
    inputFps.AssignTo(d.AvgInputFps);
    frameQuality.AssignTo(d.AvgFrameQuality);
    if (!scores.isEmpty())
        d.MedianConnectionQualityScore = MedianOf(scores);
}

void TWTSDataUpdate::ComputeDerivedValues()
{
    ComputeServerAverages();
    for (auto& [id, s] : FSessions)
    {
        s.CountProcesses = 0;
        s.MemoryUsage = 0;
        s.CPUUsage = 0;
        s.MemoryUsagePercent = 0;
        s.HandleCount = 0;
        s.ThreadCount = 0;
    }
    TWTSServerData& d = FWTSServerData;
    d.ProcessCPUValid = false;
    if (FProcesses.empty())
        return;

    const bool hasPrevious = !FPrevProcessCPUTime.empty();
    int64_t totalDelta = 0;
    if (hasPrevious)
    {
        WTSDataUpdate::TPreviousCPUTimes previous(FPrevProcessCPUTime);
        for (const auto& [id, p] : FProcesses)
            if (id != 0)
                totalDelta += previous.Delta(id, p.KernelTime + p.UserTime);
    }
    d.ProcessCPUValid = hasPrevious && d.CountersValid && totalDelta > 0;

    WTSDataUpdate::TPreviousCPUTimes previous(FPrevProcessCPUTime);
    // Processes of one session tend to follow each other: the last session found is tried first.
    TWTSSessionData* session = nullptr;
    for (auto& [id, p] : FProcesses)
    {
        p.MemoryUsagePercent = PercentOf(p.MemoryUsage, d.MemoryTotal);
        p.PeakMemoryUsagePercent = PercentOf(p.PeakWorkingSetSize, d.MemoryTotal);
        p.CPUUsage = 0;
        if (hasPrevious && totalDelta > 0 && id != 0)
        {
            const int64_t delta = previous.Delta(id, p.UserTime + p.KernelTime);
            if (delta > 0)
                p.CPUUsage = d.CPUUsage * double(delta) / double(totalDelta);
        }
        if (!session || session->SessionId != p.SessionId)
        {
            auto found = FSessions.find(p.SessionId);
            session = found == FSessions.end() ? nullptr : &found->second;
        }
        if (!session)
            continue;
        TWTSSessionData& s = *session;
        ++s.CountProcesses;
        s.MemoryUsage += p.MemoryUsage;
        s.HandleCount += p.HandleCount;
        s.ThreadCount += p.NumberOfThreads;
        if (id != 0)
            s.CPUUsage += p.CPUUsage;
    }
    for (auto& [id, s] : FSessions)
        s.MemoryUsagePercent = PercentOf(s.MemoryUsage, d.MemoryTotal);
    UpdateSessionCounters();
}

void TWTSDataUpdate::CopySessionStatsToUsers()
{
    for (auto& [id, user] : FUsers)
    {
        auto session = FSessions.find(id);
        if (session != FSessions.end())
            user.UpdateStatsFromSession(session->second);
    }
}

void TWTSDataUpdate::ResetCounterValues()
{
    TWTSServerData& d = FWTSServerData;
    d.CountersValid = false;
    d.DiskFreeValid = false;
    d.UptimeValid = false;
    d.MemoryTotal = 0;
    d.CPUUsage = 0;
    d.MemoryUsage = 0;
    d.MemoryAvailable = 0;
    d.MemoryUsagePercent = 0;
    d.DiskFreeSpacePercent = 0;
    d.DiskFreeMB = 0;
    d.LogicalDiskWriteSpeed = 0;
    d.LogicalDiskReadSpeed = 0;
    d.NetworkBytesReceivedSpeed = 0;
    d.NetworkBytesSentSpeed = 0;
    d.SystemUptime = 0;
    d.DiskBusyPercent = 0;
    d.DiskQueueLength = 0;
    d.PagefileUsagePercent = 0;
    d.AvgTcpRtt = 0;
    d.AvgOutputFps = 0;
    d.AvgInputFps = 0;
    d.AvgFrameQuality = 0;
    d.MedianConnectionQualityScore = 0;
}

// ---------------------------------------------------------------- performance counters and physical memory

namespace WTSDataUpdate
{
constexpr uint32_t SetupWaitMs = 3000;
constexpr uint64_t RetryDelayMs = 300000;
constexpr uint64_t ShutdownWaitMs = 2000;
// Set-ups wait on other machines, unreachable ones for a long time: they run on the bounded collector
// set-up pool (Common.WorkerPools.h), so that hundreds of dead servers cannot tie up hundreds of threads
// (the set-ups beyond wait in its queue) nor starve the refresh threads.
const char16_t PhysicalMemoryKey[] = u"HARDWARE\\RESOURCEMAP\\System Resources\\Physical Memory";
const char16_t PhysicalMemoryValue[] = u".Translated";
constexpr uint32_t MinResourceListSize = 20;

std::atomic<int32_t> ShuttingDown{0};
std::atomic<int32_t> RunningSetups{0};

// A set-up that ends while the module shuts down keeps its collector alive until the process
// ends, so that no collector is torn down while the rest of the program is.
void KeepUntilExit(std::shared_ptr<TWTSDataUpdate> collector)
{
    static std::mutex lock;
    static auto* const kept = new std::vector<std::shared_ptr<TWTSDataUpdate>>();
    std::lock_guard guard(lock);
    kept->push_back(std::move(collector));
}

bool IsShuttingDown()
{
    return ShuttingDown.load() != 0;
}

// The RemoteFX counters and the session fields they fill.
struct TRemoteFXField
{
    platform::PdhCounter TWTSDataUpdate::*Handle;
    double TWTSSessionStats::*Field;
    bool KilobitsToBytes; // the bandwidth counter counts kbit/s
};

uint32_t ReadLE32(const std::vector<uint8_t>& data, size_t at)
{
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
}

[[noreturn]] void RaiseRegistryError(uint32_t code)
{
    throw EWTSApiError(code, SystemText(code));
}

// Closes the keys of a registry read on every way out; the predefined root is never closed.
class TRegistryKeys
{
public:
    ~TRegistryKeys()
    {
        auto api = platform::RegistryApi();
        if (Key != 0)
            api->CloseKey(Key);
        if (Root != platform::HKEY_LOCAL_MACHINE)
            api->CloseKey(Root);
    }
    platform::RegKey Root = platform::HKEY_LOCAL_MACHINE;
    platform::RegKey Key = 0;
};
} // namespace WTSDataUpdate

QString CounterInstanceName(const QString& sessionName)
{
    QString instance = LowerAscii(sessionName);
    const qsizetype hash = instance.lastIndexOf(u'#');
    if (hash >= 0)
        instance[hash] = u' ';
    return instance;
}

bool PhysicalMemoryFromResourceList(const std::vector<uint8_t>& data, uint64_t& total)
{
    constexpr size_t HeaderSize = 16;     // a full descriptor's header; its partial count at byte 12
    constexpr size_t DescriptorSize = 20; // a partial descriptor: type at 0, flags at 2, length at 12
    total = 0;
    if (data.size() < 4)
        return false;
    const uint32_t fullCount = WTSDataUpdate::ReadLE32(data, 0);
    size_t pos = 4;
    uint64_t sum = 0;
    for (uint32_t full = 0; full < fullCount; ++full)
    {
        if (data.size() - pos < HeaderSize)
            return false;
        const uint32_t partialCount = WTSDataUpdate::ReadLE32(data, pos + 12);
        pos += HeaderSize;
        for (uint32_t partial = 0; partial < partialCount; ++partial)
        {
            if (data.size() - pos < DescriptorSize)
                return false;
            const uint8_t type = data[pos];
            const uint16_t flags = uint16_t(data[pos + 2] | data[pos + 3] << 8);
            const uint64_t length = WTSDataUpdate::ReadLE32(data, pos + 12);
            if (type == 3)
                sum += length;
            else if (type == 7)
                sum += (flags & 0x200)   ? length << 8
                       : (flags & 0x400) ? length << 16
                       : (flags & 0x800) ? length << 32
                                         : length;
            pos += DescriptorSize;
        }
    }
    total = sum;
    return true;
}

bool WaitForBackgroundSetups()
{
    using namespace std::chrono_literals;
    WTSDataUpdate::ShuttingDown.store(1);
    const uint64_t deadline = TickCount() + WTSDataUpdate::ShutdownWaitMs;
    while (WTSDataUpdate::RunningSetups.load() > 0 && TickCount() < deadline)
        std::this_thread::sleep_for(10ms);
    return WTSDataUpdate::RunningSetups.load() == 0;
}

void RestartBackgroundSetups()
{
    WTSDataUpdate::ShuttingDown.store(0);
}

const std::vector<TWTSDataUpdate::TPDHCounterDef>& TWTSDataUpdate::PDHCounterDefs()
{
    // Never destroyed: a counter set-up left running at exit may still read it.
    static const auto* const defs = new std::vector<TPDHCounterDef>{
        {&TWTSDataUpdate::FCPUUsageCounter, u"\\Processor(_Total)\\% Processor Time"},
        {&TWTSDataUpdate::FMemoryAvailCounter, u"\\Memory\\Available Bytes"},
        {&TWTSDataUpdate::FDiskFreeSpacePercentCounter, u"\\LogicalDisk(_Total)\\% Free Space"},
        {&TWTSDataUpdate::FDiskFreeMBCounter, u"\\LogicalDisk(_Total)\\Free Megabytes"},
        {&TWTSDataUpdate::FLogicalDiskWriteSpeedCounter, u"\\LogicalDisk(_Total)\\Disk Write Bytes/sec"},
        {&TWTSDataUpdate::FLogicalDiskReadSpeedCounter, u"\\LogicalDisk(_Total)\\Disk Read Bytes/sec"},
        {&TWTSDataUpdate::FNetworkBytesReceivedSpeedCounter, u"\\Network Interface(*)\\Bytes Received/sec"},
        {&TWTSDataUpdate::FNetworkBytesSentSpeedCounter, u"\\Network Interface(*)\\Bytes Sent/sec"},
        {&TWTSDataUpdate::FSystemUptimeCounter, u"\\System\\System Up Time"},
        {&TWTSDataUpdate::FDiskBusyPercentCounter, u"\\LogicalDisk(_Total)\\% Disk Time"},
        {&TWTSDataUpdate::FDiskQueueLengthCounter, u"\\LogicalDisk(_Total)\\Avg. Disk Queue Length"},
        {&TWTSDataUpdate::FPagefileUsagePercentCounter, u"\\Paging File(_Total)\\% Usage"},
        {&TWTSDataUpdate::FRemoteFXTcpRttCounter, u"\\RemoteFX Network(*)\\Current TCP RTT"},
        {&TWTSDataUpdate::FRemoteFXTcpBandwidthCounter, u"\\RemoteFX Network(*)\\Current TCP Bandwidth"},
        {&TWTSDataUpdate::FRemoteFXOutputFramesCounter, u"\\RemoteFX Graphics(*)\\Output Frames/Second"},
        {&TWTSDataUpdate::FRemoteFXInputFramesCounter, u"\\RemoteFX Graphics(*)\\Input Frames/Second"},
        {&TWTSDataUpdate::FRemoteFXFrameQualityCounter, u"\\RemoteFX Graphics(*)\\Frame Quality"},
        {&TWTSDataUpdate::FRemoteFXReceivedRateCounter, u"\\RemoteFX Network(*)\\Total Received Rate"},
        {&TWTSDataUpdate::FRemoteFXSendRateCounter, u"\\RemoteFX Network(*)\\Total Sent Rate"},
        {&TWTSDataUpdate::FRemoteFXLossRateCounter, u"\\RemoteFX Network(*)\\Loss Rate"},
        {&TWTSDataUpdate::FRemoteFXRetransmissionRateCounter, u"\\RemoteFX Network(*)\\Retransmission Rate"},
        {&TWTSDataUpdate::FRemoteFXFecRateCounter, u"\\RemoteFX Network(*)\\FEC Rate"},
        {&TWTSDataUpdate::FRemoteFXFramesSkippedClientCounter,
         u"\\RemoteFX Graphics(*)\\Frames Skipped/Second - Insufficient Client Resources"},
        {&TWTSDataUpdate::FRemoteFXFramesSkippedNetworkCounter,
         u"\\RemoteFX Graphics(*)\\Frames Skipped/Second - Insufficient Network Resources"},
        {&TWTSDataUpdate::FRemoteFXFramesSkippedServerCounter,
         u"\\RemoteFX Graphics(*)\\Frames Skipped/Second - Insufficient Server Resources"},
        {&TWTSDataUpdate::FRemoteFXAvgEncodingTimeCounter, u"\\RemoteFX Graphics(*)\\Average Encoding Time"},
        {&TWTSDataUpdate::FTSSessionCPUCounter, u"\\Terminal Services Session(*)\\% Processor Time"},
        {&TWTSDataUpdate::FTSSessionWorkingSetCounter, u"\\Terminal Services Session(*)\\Working Set"},
        {&TWTSDataUpdate::FTSSessionHandleCountCounter, u"\\Terminal Services Session(*)\\Handle Count"},
        {&TWTSDataUpdate::FTSSessionThreadCountCounter, u"\\Terminal Services Session(*)\\Thread Count"},
    };
    return *defs;
}

// ---- State shared with the set-up thread

bool TWTSDataUpdate::IsSetupAborted() const
{
    return FSetupAbort.load() != 0 || WTSDataUpdate::IsShuttingDown();
}

void TWTSDataUpdate::SchedulePDHRetry()
{
    std::lock_guard guard(FStateLock);
    FPDHRetryAfter = TickCount() + WTSDataUpdate::RetryDelayMs;
    FPDHDisabledLogged = false;
}

void TWTSDataUpdate::ScheduleMemoryRetry()
{
    std::lock_guard guard(FStateLock);
    FMemoryQueryRetryAfter = TickCount() + WTSDataUpdate::RetryDelayMs;
}

void TWTSDataUpdate::SetPDHFailure(uint32_t code, bool isPdh)
{
    std::lock_guard guard(FStateLock);
    FPDHFailure = TCollectFailure{TCollectGroup::cgCounters, code, isPdh};
}

void TWTSDataUpdate::ClosePDHQuery()
{
    if (FPDHQuery != 0)
        platform::PerfCounters()->CloseQuery(FPDHQuery);
    FPDHQuery = 0;
    for (const auto& def : PDHCounterDefs())
        this->*def.Handle = 0;
}

void TWTSDataUpdate::NotifySetupChanged()
{
    {
        std::lock_guard guard(FSetupWaitLock);
    }
    FSetupChanged.notify_all();
}

bool TWTSDataUpdate::CounterRetryDue()
{
    std::lock_guard guard(FStateLock);
    return FPDHRetryAfter != 0 && TickCount() >= FPDHRetryAfter;
}

bool TWTSDataUpdate::CountersInitialized()
{
    return FPDHInitialized.load() != 0;
}

uint64_t TWTSDataUpdate::PhysicalMemoryTotal()
{
    std::lock_guard guard(FStateLock);
    return FPhysicalMemoryTotal;
}

void TWTSDataUpdate::ResetCounterState()
{
    {
        std::lock_guard guard(FStateLock);
        FPhysicalMemoryTotal = 0;
    }
    if (FSetupRunning.load() != 0)
        FSetupAbort.store(1); // the running set-up owns the counter state; it stops at its next check
    else
    {
        if (FPDHInitialized.load() != 0)
        {
            auto counters = platform::PerfCounters();
            for (const auto& def : PDHCounterDefs())
                if (this->*def.Handle != 0)
                    counters->RemoveCounter(this->*def.Handle);
        }
        ClosePDHQuery();
        FPDHInitialized.store(0);
        std::lock_guard guard(FStateLock);
        FPDHRetryAfter = 0;
        FPDHDisabledLogged = false;
    }
    std::lock_guard guard(FStateLock);
    FMemoryQueryRetryAfter = 0;
}

// ---- The set-up (set-up thread)

void TWTSDataUpdate::StartBackgroundSetup()
{
    using namespace WTSDataUpdate;
    if (IsShuttingDown())
        return;
    bool countersNeeded = false;
    bool memoryNeeded = false;
    {
        std::lock_guard guard(FStateLock);
        countersNeeded = FPDHInitialized.load() == 0 && FPDHRetryAfter == 0;
        memoryNeeded =
            FPhysicalMemoryTotal == 0 && (FMemoryQueryRetryAfter == 0 || TickCount() >= FMemoryQueryRetryAfter);
    }
    if (!countersNeeded && !memoryNeeded)
        return;
    std::shared_ptr<TWTSDataUpdate> self = shared_from_this();
    QThreadPool& pool = CollectorSetupPool(); // owned by the composition root; throws before anything changed
    int32_t idle = 0;
    if (!FSetupRunning.compare_exchange_strong(idle, 1))
        return; // one set-up per collector at a time
    FSetupAbort.store(0);
    RunningSetups.fetch_add(1);
    pool.start(
        [self]() mutable
        {
            TWTSDataUpdate* collector = self.get();
            collector->RunBackgroundSetup(std::move(self));
        });
}

void TWTSDataUpdate::RunBackgroundSetup(std::shared_ptr<TWTSDataUpdate> self)
{
    using namespace WTSDataUpdate;
    // A set-up still queued when the module shut down does not contact the server any more.
    if (!IsShuttingDown())
    {
        try
        {
            InitPDHCounters();
        }
        catch (const EOperationCancelledException&)
        {
        }
        catch (const std::exception& e)
        {
            if (!IsShuttingDown())
            {
                LogError(Category, Tr("Couldn't set up PDH counters on server %s: %s"),
                         {FServerName, ExceptionMessage(e)});
                SetPDHFailure(ErrorCodeOf(e), false);
                SchedulePDHRetry();
            }
        }
        if (!IsShuttingDown())
        {
            try
            {
                QueryPhysicalMemory();
            }
            catch (const std::exception& e)
            {
                if (!IsShuttingDown())
                    LogError(Category, Tr("Couldn't query memory on server %s: %s"),
                             {FServerName, ExceptionMessage(e)});
            }
        }
    }
    FSetupRunning.store(0);
    NotifySetupChanged();
    if (IsShuttingDown())
        KeepUntilExit(std::move(self));
    else
        self.reset(); // may free this collector: nothing of it is touched below
    RunningSetups.fetch_sub(1);
}

void TWTSDataUpdate::InitPDHCounters()
{
    using namespace WTSDataUpdate;
    {
        std::lock_guard guard(FStateLock);
        if (FPDHInitialized.load() != 0 || FPDHRetryAfter != 0)
            return; // the set-up runs for the memory only
        FPDHFailure = TCollectFailure{TCollectGroup::cgCounters, 0, false};
    }
    LogDebug(Category, QStringLiteral("[%s] PDH-DIAG init begin"), {FServerName});
    auto counters = platform::PerfCounters();
    QElapsedTimer timer;
    timer.start();
    const platform::PdhStatus connected =
        counters->ConnectMachine(QString(QStringLiteral("\\\\") + FServerName).toStdU16String());
    if (IsShuttingDown())
        return;
    LogDebug(Category, QStringLiteral("[%s] PDH-DIAG PdhConnectMachine status=0x%.8x elapsed=%d ms"),
             {FServerName, connected, timer.elapsed()});
    if (IsSetupAborted())
        return;

    platform::PdhStatus status = counters->OpenQuery(FPDHQuery);
    LogDebug(Category, QStringLiteral("[%s] PDH-DIAG PdhOpenQuery status=0x%.8x"), {FServerName, status});
    if (platform::IsPdhError(status))
    {
        LogError(Category, Tr("Couldn't open a PDH query on server %s. Error 0x%.8x: %s"),
                 {FServerName, status, PdhStatusToStr(status)});
        FPDHQuery = 0;
        SetPDHFailure(status, true);
        SchedulePDHRetry();
        return;
    }
    try
    {
        // The processor counter decides whether the server has counters at all; a server whose
        // English names fail may still take the same path through the localized call.
        const QString cpuPath = MakeCounterPath(FServerName, QString::fromUtf16(PDHCounterDefs().front().Path));
        const std::u16string cpuPath16 = cpuPath.toStdU16String();
        auto logAttempt = [&](const char* format)
        {
            LogDebug(Category, QString::fromLatin1(format),
                     {FServerName, status, qint64(FCPUUsageCounter), timer.elapsed(), cpuPath});
            SetPDHFailure(status, true);
        };
        timer.restart();
        status = counters->AddEnglishCounter(FPDHQuery, cpuPath16, FCPUUsageCounter);
        if (IsShuttingDown())
            return;
        logAttempt("[%s] PDH-DIAG PdhAddEnglishCounter status=0x%.8x handle=%d elapsed=%d ms path=%s");
        if (FCPUUsageCounter == 0)
        {
            timer.restart();
            status = counters->AddCounter(FPDHQuery, cpuPath16, FCPUUsageCounter);
            if (IsShuttingDown())
                return;
            logAttempt("[%s] PDH-DIAG PdhAddCounter(same-handle) status=0x%.8x handle=%d elapsed=%d ms path=%s");
        }
        if (FCPUUsageCounter == 0)
        {
            ClosePDHQuery();
            timer.restart();
            status = counters->OpenQuery(FPDHQuery);
            if (IsShuttingDown())
                return;
            LogDebug(Category, QStringLiteral("[%s] PDH-DIAG PdhOpenQuery(reopen) status=0x%.8x elapsed=%d ms"),
                     {FServerName, status, timer.elapsed()});
            SetPDHFailure(status, true);
            if (platform::IsPdhError(status))
                FPDHQuery = 0;
            else
            {
                timer.restart();
                status = counters->AddCounter(FPDHQuery, cpuPath16, FCPUUsageCounter);
                if (IsShuttingDown())
                    return;
                logAttempt("[%s] PDH-DIAG PdhAddCounter(fresh-handle) status=0x%.8x handle=%d elapsed=%d ms path=%s");
            }
        }
        if (FCPUUsageCounter == 0)
        {
            LogWarning(Category,
                       Tr("PDH counters aren't available on server %s, so they are turned off. Check that the Remote "
                          "Registry service is running on that computer."),
                       {FServerName});
            ClosePDHQuery();
            SchedulePDHRetry();
            return;
        }

        const auto& defs = PDHCounterDefs();
        for (size_t i = 1; i < defs.size(); ++i)
        {
            AddPDHCounter(this->*defs[i].Handle, MakeCounterPath(FServerName, QString::fromUtf16(defs[i].Path)));
            if (IsSetupAborted())
                throw EOperationCancelledException();
        }

        // One baseline sample, so that the first collection of a refresh already has rates.
        LogDebug(Category, QStringLiteral("[%s] Collecting baseline PDH sample"), {FServerName});
        status = counters->CollectQueryData(FPDHQuery);
        if (IsShuttingDown())
            return;
        if (platform::IsPdhError(status))
        {
            LogError(Category,
                     Tr("Couldn't collect the first PDH sample on server %s, so PDH counters are turned off. Error "
                        "0x%.8x: %s. Check that the Remote Registry service is running on that computer."),
                     {FServerName, status, PdhStatusToStr(status)});
            SetPDHFailure(status, true);
            ClosePDHQuery();
            SchedulePDHRetry();
            return;
        }
        if (platform::IsPdhWarning(status))
            LogDebug(Category, QStringLiteral("[%s] PDH baseline warning (0x%.8x: %s)"),
                     {FServerName, status, PdhStatusToStr(status)});
        FPDHInitialized.store(1);
        NotifySetupChanged();
        LogInfo(Category, Tr("PDH counters initialized on server %s"), {FServerName});
    }
    catch (const EOperationCancelledException&)
    {
        ClosePDHQuery();
        throw;
    }
    catch (const std::exception& e)
    {
        if (IsShuttingDown())
            return;
        LogError(Category, Tr("Couldn't initialize PDH counters on server %s: %s"), {FServerName, ExceptionMessage(e)});
        SetPDHFailure(ErrorCodeOf(e), false);
        ClosePDHQuery();
        SchedulePDHRetry();
    }
}

void TWTSDataUpdate::AddPDHCounter(platform::PdhCounter& counter, const QString& path)
{
    using namespace WTSDataUpdate;
    // A counter the server lacks is left out quietly: its values stay 0.
    const platform::PdhStatus status =
        platform::PerfCounters()->AddEnglishCounter(FPDHQuery, path.toStdU16String(), counter);
    if (IsShuttingDown())
        return;
    if (counter == 0)
        LogDebug(Category, QStringLiteral("[%s] PDH counter not added (0x%.8x: %s): %s"),
                 {FServerName, status, PdhStatusToStr(status), path});
    else if (platform::IsPdhWarning(status))
        LogDebug(Category, QStringLiteral("[%s] PDH counter added with warning (0x%.8x: %s): %s"),
                 {FServerName, status, PdhStatusToStr(status), path});
}

void TWTSDataUpdate::QueryPhysicalMemory()
{
    {
        std::lock_guard guard(FStateLock);
        if (FPhysicalMemoryTotal != 0)
            return;
    }
    if (IsSetupAborted())
        return;
    // WMI first; the registry's resource map when WMI gave nothing.
    if (QueryPhysicalMemoryFromWmi())
        return;
    if (!IsSetupAborted() && QueryPhysicalMemoryFromRegistry())
        return;
    ScheduleMemoryRetry();
}

bool TWTSDataUpdate::QueryPhysicalMemoryFromWmi()
{
    using namespace WTSDataUpdate;
    auto warn = [&](platform::HResult hr)
    {
        if (!IsShuttingDown())
            LogWarning(Category, Tr("Couldn't query physical memory on server %s: %s"),
                       {FServerName, QString::fromStdString(platform::HResultMessage(hr))});
        return false;
    };
    const QString server = FServerName.isEmpty() ? QStringLiteral(".") : FServerName;
    std::shared_ptr<platform::IWmiServices> services;
    platform::HResult hr = platform::WmiApi()->ConnectServer({server.toStdU16String(), u"root\\cimv2"}, services);
    if (platform::Failed(hr) || !services)
        return warn(hr);
    if (IsSetupAborted())
        return false;
    std::vector<platform::WmiObject> objects;
    hr = services->ExecQuery(u"SELECT TotalVisibleMemorySize FROM Win32_OperatingSystem", objects);
    if (platform::Failed(hr))
        return warn(hr);
    if (objects.size() != 1 || IsShuttingDown())
        return false;
    const platform::WmiValue* size = objects.front().Property(u"TotalVisibleMemorySize");
    const std::optional<uint64_t> kilobytes = size ? platform::WmiValueToUInt64(*size) : std::nullopt;
    if (!kilobytes)
        return false;
    const uint64_t bytes = *kilobytes * 1024;
    {
        std::lock_guard guard(FStateLock);
        FPhysicalMemoryTotal = bytes;
        FMemoryQueryRetryAfter = 0;
    }
    LogInfo(Category, Tr("Physical memory on server %s: %d bytes"), {FServerName, bytes});
    return true;
}

bool TWTSDataUpdate::QueryPhysicalMemoryFromRegistry()
{
    using namespace WTSDataUpdate;
    auto api = platform::RegistryApi();
    uint64_t total = 0;
    try
    {
        TRegistryKeys keys;
        uint32_t code = platform::ERROR_SUCCESS;
        if (!FServerName.isEmpty())
        {
            platform::RegKey remote = 0;
            code = api->ConnectRegistry(QString(QStringLiteral("\\\\") + FServerName).toStdU16String(),
                                        platform::HKEY_LOCAL_MACHINE, remote);
            if (code != platform::ERROR_SUCCESS)
                RaiseRegistryError(code);
            keys.Root = remote;
        }
        code = api->OpenKey(keys.Root, PhysicalMemoryKey, platform::KEY_READ, keys.Key);
        if (code != platform::ERROR_SUCCESS)
            RaiseRegistryError(code);
        uint32_t type = 0;
        uint32_t size = 0;
        code = api->QueryValue(keys.Key, PhysicalMemoryValue, type, nullptr, size);
        if (code != platform::ERROR_SUCCESS)
            RaiseRegistryError(code);
        if (size < MinResourceListSize)
            RaiseRegistryError(platform::ERROR_INVALID_DATA);
        std::vector<uint8_t> data(size);
        code = api->QueryValue(keys.Key, PhysicalMemoryValue, type, &data, size);
        if (code != platform::ERROR_SUCCESS)
            RaiseRegistryError(code);
        PhysicalMemoryFromResourceList(data, total);
    }
    catch (const EWTSApiError& e)
    {
        if (!IsShuttingDown())
            LogWarning(Category, Tr("Couldn't read physical memory from the registry on server %s: %s"),
                       {FServerName, e.Message()});
        return false;
    }
    if (total == 0 || IsShuttingDown())
        return false;
    {
        std::lock_guard guard(FStateLock);
        FPhysicalMemoryTotal = total;
        FMemoryQueryRetryAfter = 0;
    }
    LogInfo(Category, Tr("Physical memory on server %s: %d bytes, read from the registry"), {FServerName, total});
    return true;
}

// ---- The counter group (refresh thread)

void TWTSDataUpdate::WaitForSetup(uint32_t ms)
{
    using namespace std::chrono_literals;
    const uint64_t deadline = TickCount() + ms;
    std::unique_lock lock(FSetupWaitLock);
    while (FPDHInitialized.load() == 0 && FSetupRunning.load() != 0 && TickCount() < deadline)
    {
        CheckCancelled();
        FSetupChanged.wait_for(lock, 20ms);
    }
}

bool TWTSDataUpdate::CollectCounterGroup()
{
    using namespace WTSDataUpdate;
    if (!FPDHUsable)
    {
        WaitForSetup(SetupWaitMs);
        FPDHUsable = FPDHInitialized.load() != 0;
    }
    if (FPDHUsable)
    {
        LogDebug(Category, QStringLiteral("[%s] Group 3: PDH counters"), {FServerName});
        CollectPDHData();
        CheckCancelled();
        if (FWTSServerData.CountersValid)
            return true;
        AddFailure(FCounterFailure);
        return false;
    }
    ResetCounterValues();
    TCollectFailure failure;
    bool retryPending = false;
    bool logSkip = false;
    {
        std::lock_guard guard(FStateLock);
        failure = FPDHFailure;
        retryPending = FPDHRetryAfter != 0;
        logSkip = !FPDHDisabledLogged;
    }
    // Counters that are not ready yet are no failure: the values stay 0 and CountersValid false.
    if (FSetupRunning.load() != 0 && failure.Code == 0 && !retryPending)
        return true;
    AddFailure(failure);
    if (logSkip)
    {
        LogDebug(Category, QStringLiteral("[%s] Group 3: skipped (PDH unavailable)"), {FServerName});
        std::lock_guard guard(FStateLock);
        FPDHDisabledLogged = true;
    }
    return false;
}

void TWTSDataUpdate::CollectPDHData()
{
    using namespace WTSDataUpdate;
    ResetCounterValues();
    FCounterFailure = TCollectFailure{TCollectGroup::cgCounters, 0, false};
    if (FPDHQuery == 0)
    {
        LogWarning(Category, Tr("Couldn't collect PDH data on server %s: no query is open"), {FServerName});
        return;
    }
    const platform::PdhStatus status = platform::PerfCounters()->CollectQueryData(FPDHQuery);
    if (platform::IsPdhError(status))
    {
        LogError(Category, Tr("Couldn't collect PDH data on server %s. Error 0x%.8x: %s"),
                 {FServerName, status, PdhStatusToStr(status)});
        FCounterFailure = TCollectFailure{TCollectGroup::cgCounters, status, true};
        return;
    }
    if (platform::IsPdhWarning(status))
        LogDebug(Category, QStringLiteral("[%s] PDH collection warning (0x%.8x: %s)"),
                 {FServerName, status, PdhStatusToStr(status)});

    TWTSServerData& d = FWTSServerData;
    d.CPUUsage = GetCounterDouble(FCPUUsageCounter);
    d.MemoryAvailable = uint64_t(std::max<int64_t>(0, GetCounterLarge(FMemoryAvailCounter)));
    bool freePercentRead = false;
    bool freeMBRead = false;
    const double freePercent = GetCounterDouble(FDiskFreeSpacePercentCounter, &freePercentRead);
    const int64_t freeMB = GetCounterLarge(FDiskFreeMBCounter, &freeMBRead);
    d.DiskFreeValid = freePercentRead && freeMBRead;
    if (d.DiskFreeValid)
    {
        d.DiskFreeSpacePercent = freePercent;
        d.DiskFreeMB = uint64_t(std::max<int64_t>(0, freeMB));
    }
    d.LogicalDiskWriteSpeed = GetCounterDouble(FLogicalDiskWriteSpeedCounter);
    d.LogicalDiskReadSpeed = GetCounterDouble(FLogicalDiskReadSpeedCounter);
    d.NetworkBytesReceivedSpeed = SumCounterArray(FNetworkBytesReceivedSpeedCounter);
    d.NetworkBytesSentSpeed = SumCounterArray(FNetworkBytesSentSpeedCounter);
    bool uptimeRead = false;
    d.SystemUptime = GetCounterDouble(FSystemUptimeCounter, &uptimeRead);
    d.UptimeValid = uptimeRead;
    d.DiskBusyPercent = GetCounterDouble(FDiskBusyPercentCounter);
    d.DiskQueueLength = GetCounterDouble(FDiskQueueLengthCounter);
    d.PagefileUsagePercent = GetCounterDouble(FPagefileUsagePercentCounter);

    d.MemoryTotal = PhysicalMemoryTotal();
    d.MemoryUsage = d.MemoryTotal > d.MemoryAvailable ? d.MemoryTotal - d.MemoryAvailable : 0;
    d.MemoryUsagePercent = PercentOf(d.MemoryUsage, d.MemoryTotal);
    d.CountersValid = true;
    UpdateSessionRemoteFXCounters();
    LogDebug(Category, QStringLiteral("[%s] Counters refreshed, CPU: %.1f%%, Memory: %.1f%%"),
             {FServerName, d.CPUUsage, d.MemoryUsagePercent});
}

void TWTSDataUpdate::UpdateSessionRemoteFXCounters()
{
    static const WTSDataUpdate::TRemoteFXField fields[] = {
        {&TWTSDataUpdate::FRemoteFXTcpRttCounter, &TWTSSessionStats::TcpRtt, false},
        {&TWTSDataUpdate::FRemoteFXTcpBandwidthCounter, &TWTSSessionStats::TcpBandwidth, true},
        {&TWTSDataUpdate::FRemoteFXOutputFramesCounter, &TWTSSessionStats::OutputFps, false},
        {&TWTSDataUpdate::FRemoteFXInputFramesCounter, &TWTSSessionStats::InputFps, false},
        {&TWTSDataUpdate::FRemoteFXFrameQualityCounter, &TWTSSessionStats::FrameQuality, false},
        {&TWTSDataUpdate::FRemoteFXReceivedRateCounter, &TWTSSessionStats::RDPReceivedRate, false},
        {&TWTSDataUpdate::FRemoteFXSendRateCounter, &TWTSSessionStats::RDPSendRate, false},
        {&TWTSDataUpdate::FRemoteFXLossRateCounter, &TWTSSessionStats::LossRate, false},
        {&TWTSDataUpdate::FRemoteFXRetransmissionRateCounter, &TWTSSessionStats::RetransmissionRate, false},
        {&TWTSDataUpdate::FRemoteFXFecRateCounter, &TWTSSessionStats::FecRate, false},
        {&TWTSDataUpdate::FRemoteFXFramesSkippedClientCounter, &TWTSSessionStats::FramesSkippedClient, false},
        {&TWTSDataUpdate::FRemoteFXFramesSkippedNetworkCounter, &TWTSSessionStats::FramesSkippedNetwork, false},
        {&TWTSDataUpdate::FRemoteFXFramesSkippedServerCounter, &TWTSSessionStats::FramesSkippedServer, false},
        {&TWTSDataUpdate::FRemoteFXAvgEncodingTimeCounter, &TWTSSessionStats::AvgEncodingTime, false},
    };
    // Only "RDP-Tcp#N" sessions have RemoteFX instances.
    const WTSDataUpdate::TSessionInstances instances(FSessions, true);
    std::vector<platform::PdhFormattedItem> items;
    for (const auto& field : fields)
    {
        const platform::PdhCounter counter = this->*field.Handle;
        if (counter == 0 || !ReadValidCounterItems(counter, items))
            continue;
        for (const auto& item : items)
            if (TWTSSessionData* session = instances.Find(item.InstanceName))
            {
                const double value = item.Value.DoubleValue;
                session->*field.Field = field.KilobitsToBytes ? value * 1000 / 8 : value;
            }
    }
    for (auto& [id, s] : FSessions)
        if (s.LossRate > 0 || s.FrameQuality > 0 || s.RetransmissionRate > 0 || s.FramesSkippedNetwork > 0)
        {
            s.ConnectionQualityScore =
                CalcConnectionQualityScore(s.LossRate, s.FrameQuality, s.RetransmissionRate, s.FramesSkippedNetwork);
            s.ConnectionQuality = ScoreToConnectionQuality(s.ConnectionQualityScore);
        }
}

void TWTSDataUpdate::UpdateSessionCounters()
{
    if (!FPDHUsable)
        return;
    const platform::PdhCounter cpu = FTSSessionCPUCounter;
    const platform::PdhCounter workingSet = FTSSessionWorkingSetCounter;
    const platform::PdhCounter handles = FTSSessionHandleCountCounter;
    const platform::PdhCounter threads = FTSSessionThreadCountCounter;
    if (cpu == 0 && workingSet == 0 && handles == 0 && threads == 0)
        return;
    const WTSDataUpdate::TSessionInstances instances(FSessions, false);
    std::vector<platform::PdhFormattedItem> items;
    // Stores the value of every item that names a session of this refresh.
    auto apply = [&](platform::PdhCounter counter, auto store)
    {
        if (counter == 0 || !ReadValidCounterItems(counter, items))
            return;
        for (const auto& item : items)
            if (TWTSSessionData* session = instances.Find(item.InstanceName))
                store(*session, item.Value.DoubleValue);
    };
    apply(cpu, [](TWTSSessionData& s, double v) { s.CPUUsage = v; });
    apply(workingSet,
          [](TWTSSessionData& s, double v) { s.MemoryUsage = uint64_t(std::max<int64_t>(0, RoundHalfEven(v))); });
    apply(handles,
          [](TWTSSessionData& s, double v) { s.HandleCount = uint32_t(std::max<int64_t>(0, RoundHalfEven(v))); });
    apply(threads,
          [](TWTSSessionData& s, double v) { s.ThreadCount = uint32_t(std::max<int64_t>(0, RoundHalfEven(v))); });
    for (auto& [id, s] : FSessions)
        s.MemoryUsagePercent = PercentOf(s.MemoryUsage, FWTSServerData.MemoryTotal);
}
