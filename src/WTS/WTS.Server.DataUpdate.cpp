/*
 * Runs one refresh of a server at a time: it connects when needed, collects sessions, processes
 * and counters in that order, and turns the raw records into percentages, shares and averages.
 * RunGroup confines an ordinary failure to its group, while a cancellation or a failure outside
 * the groups ends the refresh in the handlers of RetrieveData. The groups share FWTSServerData and
 * the session map, so records that were not collected are dropped before the counters run, and the
 * derived values come after all three groups. The refresh lock is only ever tried, so a competing
 * call returns at once instead of waiting.
 */
#include "WTS.Server.DataUpdate.h"

#include "Common.CancellationToken.h"
#include "Common.Math.h"
#include "Logging.Logger.h"
#include "WTS.Server.DataUpdate.Internal.h"

#include <algorithm>
#include <functional>

namespace WTSDataUpdate
{
// Has to match the number of RunGroup calls in RetrieveData: rsAllSucceeded is given only when the
// count of succeeded groups equals it.
constexpr int GroupCount = 3;
} // namespace WTSDataUpdate

uint32_t ErrorCodeOf(const std::exception& e)
{
    // The pointer form of the cast gives null for another exception type instead of throwing.
    if (const auto* api = dynamic_cast<const EWTSApiError*>(&e))
        return api->ErrorCode();
    return 0;
}

TWTSDataUpdate::TWTSDataUpdate(const QString& serverName)
    : FServerName(serverName), FSessionGroup(serverName), FProcessGroup(serverName), FCounterGroup(serverName)
{
}

TWTSDataUpdate::~TWTSDataUpdate()
{
    // ResetCounterState is virtual, but during destruction the call reaches this class's version,
    // not an override in a derived class.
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
    // Cleared only once the lock is held, so a skipped call leaves the running refresh's failures
    // alone.
    FWTSServerData.Failures.clear();
    TRetrieveStatus result = TRetrieveStatus::rsAllFailed;
    LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Starting data retrieval"), {FServerName});

    int succeeded = 0;
    bool sessionsValid = false;
    bool processesValid = false;
    // Until this is set, an exception leaves the records of the previous refresh in place;
    // afterwards the handlers drop whatever was not collected anew.
    bool renewing = false; // the records are being collected anew
    // Collected and valid can differ: a cancellation noticed just after Collect returns leaves the
    // records complete and kept, but the group is not counted as succeeded.
    bool sessionsCollected = false;
    bool processesCollected = false;
    try
    {
        if (CounterRetryDue())
        {
            LogInfo(WTSDataUpdate::Category, WTSDataUpdate::Tr("Retrying PDH initialization on server %s"),
                    {FServerName});
            // Forgets the failed set-up together with the connection, which is why it comes before
            // EnsureConnected: that call then opens a new one.
            Disconnect();
        }
        EnsureConnected();
        CheckCancelled();
        StartBackgroundSetup();
        // The answer is stored for the later steps, which consult the field instead of asking
        // again while the set-up may be going on in the background.
        FPDHUsable = CountersInitialized();
        // One reading of the clock and the time zone for every time of this refresh.
        FTimes = TLocalTimeConversion::WithRecentZone();
        FTimestamp = FTimes->Now();
        FProcessGroup.BeginRefresh();
        renewing = true;

        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Group 1: Sessions and Users"), {FServerName});
        sessionsValid =
            RunGroup(TCollectGroup::cgSessions, "Couldn't query sessions and users on server %s: %s",
                     [this, &sessionsCollected]
                     {
                         FSessionGroup.Collect(FServerHandle, *FTimes, [this] { CheckCancelled(); });
                         sessionsCollected = true;
                         CheckCancelled();
                         LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Group 1 OK: %d sessions, %d users"),
                                  {FServerName, int(Sessions().size()), int(Users().size())});
                         return true;
                     });
        succeeded += sessionsValid ? 1 : 0;

        LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Group 2: Processes"), {FServerName});
        processesValid = RunGroup(TCollectGroup::cgProcesses, "Couldn't query processes on server %s: %s",
                                  [this, &processesCollected]
                                  {
                                      FProcessGroup.Collect(FServerHandle);
                                      processesCollected = true;
                                      CheckCancelled();
                                      LogDebug(WTSDataUpdate::Category, QStringLiteral("[%s] Group 2 OK: %d processes"),
                                               {FServerName, int(Processes().size())});
                                      return true;
                                  });
        succeeded += processesValid ? 1 : 0;
        // Done before the counter group, which is handed the session map, and before the totals,
        // so that neither works on records left from an earlier refresh.
        DropUncollectedRecords(sessionsCollected, processesCollected);

        succeeded += RunGroup(TCollectGroup::cgCounters, "Couldn't query PDH counters on server %s: %s",
                              [this] { return CollectCounterGroup(); })
                         ? 1
                         : 0;

        // Needs the counter group's results: the CPU shares are parts of the server's CPUUsage and
        // the memory percentages are based on MemoryTotal.
        FinalizeTotals(sessionsValid, processesValid);
        // Three groups give rsAllSucceeded, one or two rsPartialSuccess, none rsAllFailed.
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
        // What was finished before the cancellation is still usable: cancelled during the process
        // group, a refresh with its sessions done ends as rsPartialSuccess. With no group done,
        // the result stays rsAllFailed.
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
        // RunGroup has already dealt with the groups' own failures, so this one came from
        // connecting, preparing or computing the totals. Closing the connection makes the next
        // refresh start with a new one.
        AddFailure(TCollectGroup::cgConnection, ErrorCodeOf(e), false);
        Disconnect();
    }
    return result;
}

void TWTSDataUpdate::Cancel()
{
    // Only sets a flag: a system call under way runs to its end, and the next CheckCancelled on
    // the refreshing thread throws.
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
    // Runs even when no handle is open, because the counter state exists apart from the
    // connection.
    ResetCounterState();
    if (FServerHandle != platform::WtsNotConnected)
    {
        platform::WtsApi()->CloseServer(FServerHandle);
        // Marks the handle as closed, so that a second Disconnect, such as the destructor's, does
        // not close it again.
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
        // The handle is already stored when this throws, so a cancelled refresh leaves the
        // connection open for the next one to use.
        CheckCancelled();
        LogInfo(WTSDataUpdate::Category, WTSDataUpdate::Tr("Connected to server %s"), {FServerName});
    }
    else
        LogInfo(WTSDataUpdate::Category, WTSDataUpdate::Tr("Already connected to server %s"), {FServerName});
}

platform::WtsHandle TWTSDataUpdate::OpenServerHandle(const QString& name)
{
    const platform::WtsHandle handle = platform::WtsApi()->OpenServer(name.toStdU16String());
    // Both 0 and WtsNotConnected count as a failed open.
    if (handle != 0 && handle != platform::WtsNotConnected)
    {
        LogInfo(WTSDataUpdate::Category, WTSDataUpdate::Tr("Opened a connection to server %s"), {name});
        return handle;
    }
    // Read before anything else is called, since a later system call could replace the error code.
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
        // A body may also return false without throwing; no failure is recorded here then, and the
        // body has to report its own, as CollectCounterGroup does.
        return body();
    }
    catch (const EOperationCancelledException&)
    {
        // Caught ahead of the general handler, so that a cancellation ends the whole refresh
        // instead of counting as a failure of this group.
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
    // The flag is not reset here: every further check throws as well, until the next RetrieveData
    // clears it.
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

void TWTSDataUpdate::DropUncollectedRecords(bool sessionsCollected, bool processesCollected)
{
    if (!sessionsCollected)
        FSessionGroup.Clear();
    if (!processesCollected)
        FProcessGroup.Clear();
}

void TWTSDataUpdate::FinalizeTotals(bool sessionsValid, bool processesValid)
{
    FWTSServerData.SessionsValid = sessionsValid;
    FWTSServerData.ProcessesValid = processesValid;
    // Without counters the physical memory alone still gives the memory percentages.
    const uint64_t physicalMemory = PhysicalMemoryTotal();
    // A physical total of 0 means unknown and leaves MemoryTotal as it is. With usable counters
    // the field is not touched here.
    if (!FPDHUsable && physicalMemory > 0)
        FWTSServerData.MemoryTotal = physicalMemory;
    ComputeDerivedValues();
    // Comes last, because the per-session totals that the users receive are only computed in
    // ComputeDerivedValues.
    if (sessionsValid)
        FSessionGroup.CopyStatsToUsers();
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
            // A value of 0 counts as no measurement: round-trip times of 20, 0 and 40 give a mean
            // of 30, not 20.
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
    for (const auto& [id, s] : Sessions())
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
    TWTSSessionMap& sessions = FSessionGroup.Sessions();
    TWTSProcessMap& processes = FProcessGroup.Processes();
    for (auto& [id, s] : sessions)
    {
        // The session records persist between refreshes and the process loop below adds to these
        // fields, so they have to start from 0.
        s.CountProcesses = 0;
        s.MemoryUsage = 0;
        s.CPUUsage = 0;
        s.MemoryUsagePercent = 0;
        s.HandleCount = 0;
        s.ThreadCount = 0;
    }
    TWTSServerData& d = FWTSServerData;
    d.ProcessCPUValid = false;
    // The sessions keep their zero totals. Returning here also guarantees a first element for the
    // look at processes.begin() below.
    if (processes.empty())
        return;

    // Without a previous refresh every delta is a process's whole CPU time, which says nothing
    // about the current load, so no shares are computed.
    const bool hasPrevious = FProcessGroup.HadPreviousProcesses();
    // The deltas follow the processes as the process group merged them; the idle process, id 0, is
    // first when it is there at all.
    const std::vector<int64_t>& deltas = FProcessGroup.CPUDeltas();
    // The deltas are matched to the processes by position alone, so they are used only when there
    // is exactly one for each.
    const bool deltasKnown = deltas.size() == processes.size();
    int64_t totalDelta = 0;
    if (hasPrevious && deltasKnown)
    {
        for (const int64_t delta : deltas)
            totalDelta += delta;
        // Takes the idle time out, so that the shares are parts of the busy time: deltas of 900
        // for id 0, then 60 and 40, leave a total of 100.
        if (processes.begin()->first == 0)
            totalDelta -= deltas.front();
    }
    d.ProcessCPUValid = hasPrevious && d.CountersValid && totalDelta > 0;

    // The sessions by id, for the processes' totals: session ids are small, so most are found by
    // index; others are looked up in the map.
    constexpr uint32_t IndexedIds = 1024;
    // Emptied first, because the pointers of the last refresh may refer to sessions that are gone;
    // resize then fills the gaps with null. Sessions 0, 1 and 5 give six slots, with 2 to 4 null.
    FSessionsById.clear();
    for (auto& [id, s] : sessions)
        if (id < IndexedIds)
        {
            if (FSessionsById.size() <= id)
                FSessionsById.resize(id + 1);
            FSessionsById[id] = &s;
        }
    auto sessionOf = [&](uint32_t id) -> TWTSSessionData*
    {
        if (id < IndexedIds)
            return id < FSessionsById.size() ? FSessionsById[id] : nullptr;
        auto found = sessions.find(id);
        return found == sessions.end() ? nullptr : &found->second;
    };
    TWTSSessionData* session = nullptr;
    size_t index = 0;
    for (auto& [id, p] : processes)
    {
        p.MemoryUsagePercent = PercentOf(p.MemoryUsage, d.MemoryTotal);
        p.PeakMemoryUsagePercent = PercentOf(p.PeakWorkingSetSize, d.MemoryTotal);
        p.CPUUsage = 0;
        const int64_t delta = deltasKnown ? deltas[index] : 0;
        // Advanced before the continue below; otherwise a process without a session would shift
        // the deltas of all that follow.
        ++index;
        // Divides the server's CPU usage by share of busy time: at 20 percent, a delta of 60 out
        // of 100 gives 12 and one of 40 gives 8.
        if (hasPrevious && totalDelta > 0 && id != 0 && delta > 0)
            p.CPUUsage = d.CPUUsage * double(delta) / double(totalDelta);
        // Neighbouring processes often belong to the same session, so the last one found is tried
        // before another look-up.
        if (!session || session->SessionId != p.SessionId)
            session = sessionOf(p.SessionId);
        // The process has its own values by now; it is just not added to any session, for example
        // when the session group failed and its records were dropped.
        if (!session)
            continue;
        TWTSSessionData& s = *session;
        ++s.CountProcesses;
        s.MemoryUsage += p.MemoryUsage;
        s.HandleCount += p.HandleCount;
        s.ThreadCount += p.NumberOfThreads;
        // The idle process counts in its session's process, memory, handle and thread totals, but
        // adds no CPU usage.
        if (id != 0)
            s.CPUUsage += p.CPUUsage;
    }
    // Waits for the complete sums, as a session's processes need not be neighbours in the map.
    for (auto& [id, s] : sessions)
        s.MemoryUsagePercent = PercentOf(s.MemoryUsage, d.MemoryTotal);
    UpdateSessionCounters();
}

// ---- The counter group's calls

void TWTSDataUpdate::StartBackgroundSetup()
{
    // The shared pointer lets the set-up keep this collector alive. Unlike shared_from_this, this
    // form yields null instead of throwing when no shared_ptr owns the object.
    FCounterGroup.StartSetup(weak_from_this().lock());
}

bool TWTSDataUpdate::CounterRetryDue()
{
    return FCounterGroup.RetryDue();
}

bool TWTSDataUpdate::CountersInitialized()
{
    return FCounterGroup.Initialized();
}

bool TWTSDataUpdate::CollectCounterGroup()
{
    std::optional<TCollectFailure> failure;
    const bool succeeded = FCounterGroup.Collect(FWTSServerData, FSessionGroup.Sessions(), FPDHUsable, failure,
                                                 [this] { CheckCancelled(); });
    // Recorded whatever the return value is: the group reports its failure and its success
    // separately.
    if (failure)
        AddFailure(*failure);
    return succeeded;
}

void TWTSDataUpdate::UpdateSessionCounters()
{
    if (FPDHUsable)
        FCounterGroup.UpdateSessionCounters(FSessionGroup.Sessions(), FWTSServerData.MemoryTotal);
}

uint64_t TWTSDataUpdate::PhysicalMemoryTotal()
{
    return FCounterGroup.PhysicalMemoryTotal();
}

void TWTSDataUpdate::ResetCounterState()
{
    FCounterGroup.Reset();
}
