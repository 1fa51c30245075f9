#include "WTS.Server.DataUpdate.h"

#include "Common.CancellationToken.h"
#include "Common.Format.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "Platform.Errors.h"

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
        FTimestamp = Now();
        RememberProcessCPUTimes();
        FSessions.clear();
        FUsers.clear();
        FProcesses.clear();

        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Group 1: Sessions and Users"), {FServerName});
        try
        {
            EnumerateServerSessions();
            CheckCancelled();
            QuerySessionInfoEx();
            CheckCancelled();
            BuildUsers();
            CheckCancelled();
            QueryClientInfo();
            CheckCancelled();
            sessionsValid = true;
            ++succeeded;
            LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Group 1 OK: %d sessions, %d users"),
                     {FServerName, int(FSessions.size()), int(FUsers.size())});
        }
        catch (const EOperationCancelledException&)
        {
            throw;
        }
        catch (const std::exception& e)
        {
            LogError(WTSDataUpdate::Category, WTSDataUpdate::Tr("Couldn't query sessions and users on server %s: %s"),
                     {FServerName, ExceptionMessage(e)});
            AddFailure(TCollectGroup::cgSessions, ErrorCodeOf(e), false);
        }

        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Group 2: Processes"), {FServerName});
        try
        {
            EnumerateServerProcesses();
            CheckCancelled();
            processesValid = true;
            ++succeeded;
            LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Group 2 OK: %d processes"),
                     {FServerName, int(FProcesses.size())});
        }
        catch (const EOperationCancelledException&)
        {
            throw;
        }
        catch (const std::exception& e)
        {
            LogError(WTSDataUpdate::Category, WTSDataUpdate::Tr("Couldn't query processes on server %s: %s"),
                     {FServerName, ExceptionMessage(e)});
            AddFailure(TCollectGroup::cgProcesses, ErrorCodeOf(e), false);
        }

        try
        {
            if (CollectCounterGroup())
                ++succeeded;
        }
        catch (const EOperationCancelledException&)
        {
            throw;
        }
        catch (const std::exception& e)
        {
            LogError(WTSDataUpdate::Category, WTSDataUpdate::Tr("Couldn't query PDH counters on server %s: %s"),
                     {FServerName, ExceptionMessage(e)});
            AddFailure(TCollectGroup::cgCounters, ErrorCodeOf(e), false);
        }

        FinalizeTotals(sessionsValid, processesValid);
        result = succeeded == WTSDataUpdate::GroupCount ? TRetrieveStatus::rsAllSucceeded
                 : succeeded > 0                        ? TRetrieveStatus::rsPartialSuccess
                                                        : TRetrieveStatus::rsAllFailed;
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Data retrieval completed: %d/%d groups, result=%d"),
                 {FServerName, succeeded, WTSDataUpdate::GroupCount, int(result)});
    }
    catch (const EOperationCancelledException&)
    {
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

void TWTSDataUpdate::CheckCancelled() const
{
    if (FCancelRequested.load() != 0)
        throw EOperationCancelledException();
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
    for (const auto& [id, process] : FProcesses)
        FPrevProcessCPUTime[id] = process.UserTime + process.KernelTime;
}

void TWTSDataUpdate::EnumerateServerSessions()
{
    std::vector<platform::WtsSessionInfo1> sessions;
    if (!platform::WtsApi()->EnumerateSessionsEx(FServerHandle, sessions))
        WTSDataUpdate::RaiseApiError("Couldn't enumerate sessions (0x%.8x): %s", platform::GetLastError());
    for (const auto& info : sessions)
        FSessions[info.SessionId] = TWTSSessionData::Create(info);
    if (sessions.empty())
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] No sessions found"), {FServerName});
    else
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Enumerated %d sessions"),
                 {FServerName, int(sessions.size())});
}

void TWTSDataUpdate::QuerySessionInfoEx()
{
    auto api = platform::WtsApi();
    platform::WtsInfoExLevel1 info;
    for (auto& [id, session] : FSessions)
        if (api->QuerySessionInfoEx(FServerHandle, id, info))
            session.UpdateSessionInfoEx(info);
    LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Extended session information collected"), {FServerName});
}

void TWTSDataUpdate::BuildUsers()
{
    for (const auto& [id, session] : FSessions)
        if (!session.UserName.isEmpty())
            FUsers[id] = TWTSUserData::Create(session);
    LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Found %d users"), {FServerName, int(FUsers.size())});
}

void TWTSDataUpdate::QueryClientInfo()
{
    auto api = platform::WtsApi();
    platform::WtsClientInfo client;
    for (auto& [id, user] : FUsers)
        if (api->QueryClientInfo(FServerHandle, id, client))
            user.UpdateClientInfo(client);
}

void TWTSDataUpdate::EnumerateServerProcesses()
{
    std::vector<platform::WtsProcessInfoEx> processes;
    if (!platform::WtsApi()->EnumerateProcessesEx(FServerHandle, platform::WtsAnySession, processes))
        WTSDataUpdate::RaiseApiError("Couldn't enumerate processes (0x%.8x): %s", platform::GetLastError());
    for (const auto& info : processes)
        FProcesses[info.ProcessId] = TWTSProcessData::Create(info);
    if (processes.empty())
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] No processes found"), {FServerName});
    else
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Enumerated %d processes"),
                 {FServerName, int(processes.size())});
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

int64_t TWTSDataUpdate::CPUTimeDelta(uint32_t processId, int64_t cpuTime) const
{
    // A new process, or an id now used by another process, counts with its whole CPU time.
    auto previous = FPrevProcessCPUTime.find(processId);
    if (previous != FPrevProcessCPUTime.end() && cpuTime >= previous->second)
        return cpuTime - previous->second;
    return cpuTime;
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
        for (const auto& [id, p] : FProcesses)
            if (id != 0)
                totalDelta += CPUTimeDelta(id, p.KernelTime + p.UserTime);
    d.ProcessCPUValid = hasPrevious && d.CountersValid && totalDelta > 0;

    for (auto& [id, p] : FProcesses)
    {
        p.MemoryUsagePercent = PercentOf(p.MemoryUsage, d.MemoryTotal);
        p.PeakMemoryUsagePercent = PercentOf(p.PeakWorkingSetSize, d.MemoryTotal);
        p.CPUUsage = 0;
        if (hasPrevious && totalDelta > 0 && id != 0)
        {
            const int64_t delta = CPUTimeDelta(id, p.UserTime + p.KernelTime);
            if (delta > 0)
                p.CPUUsage = d.CPUUsage * double(delta) / double(totalDelta);
        }
        auto session = FSessions.find(p.SessionId);
        if (session == FSessions.end())
            continue;
        TWTSSessionData& s = session->second;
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

// ---------------------------------------------------------------- counter group without a counter library

void TWTSDataUpdate::StartBackgroundSetup() {}

bool TWTSDataUpdate::CounterRetryDue()
{
    return false;
}

bool TWTSDataUpdate::CountersInitialized()
{
    return false;
}

bool TWTSDataUpdate::CollectCounterGroup()
{
    // The counters are not usable and no set-up is running: the group fails with the set-up's
    // failure record, and the skip is logged once until the counter state is reset.
    ResetCounterValues();
    AddFailure(FPDHFailure);
    if (!FPDHDisabledLogged)
    {
        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Group 3: skipped (PDH unavailable)"), {FServerName});
        FPDHDisabledLogged = true;
    }
    return false;
}

void TWTSDataUpdate::UpdateSessionCounters() {}

uint64_t TWTSDataUpdate::PhysicalMemoryTotal()
{
    return 0;
}

void TWTSDataUpdate::ResetCounterState()
{
    FPDHDisabledLogged = false;
}
