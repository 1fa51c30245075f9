/*
 * Refreshes monitored servers on a pool of worker threads, each server at its own interval. A
 * worker picks a due server under FServersLock, marks it as processing, then probes, reads and
 * reports it without that lock, and finally frees the slot with a new due time. TDueQueue orders
 * the servers, while a coordinator thread cancels refreshes that take too long and resizes the
 * pool. A server's token also identifies its entry: outcomes that carry another token are dropped.
 * Where both locks are needed, FThreadsLock is taken before FServersLock.
 */
#include "WTS.Server.UpdateScheduler.h"

#include "Common.AsciiText.h"
#include "Common.WorkerPools.h"
#include "General.Options.h"
#include "LangChanger.Core.h"
#include "Logging.Logger.h"
#include "NetworkUtils.DNS.h"
#include "NetworkUtils.Winsock.h"
#include "NetworkUtils.h"
#include "Platform.Errors.h"

#include <QRandomGenerator>

#include <algorithm>

namespace WTSUpdateScheduler
{
// These three are log categories, so they stay untranslated, unlike the messages that go through
// Tr.
const QString Category = QStringLiteral("Scheduler");
const QString WorkerCategory = QStringLiteral("Worker");
const QString CoordinatorCategory = QStringLiteral("Coordinator");
constexpr uint32_t CoordinatorInterval = 10000; // ms between two passes of the coordinator
constexpr int64_t ResizeInterval = 10000;       // ms between two resizes by the coordinator
// In ms; takes the place of a configured timeout that is zero or negative.
constexpr int32_t DefaultCheckTimeout = 300;
// Takes the place of a configured port outside 1 to 65535.
constexpr int32_t DefaultCheckTCPPort = 139;

QString Tr(const char* text)
{
    return TLangChanger::T(QString::fromUtf8(text));
}

// Shared by all schedulers of the process, so thread IDs in the log do not repeat between them.
std::atomic<uint32_t> NextThreadId{1};

// Rethrows the exception being handled to find its type, so it may only be called from within a
// catch block; elsewhere the bare throw would terminate the process.
QString CurrentExceptionText()
{
    try
    {
        throw;
    }
    catch (const std::exception& e)
    {
        return ExceptionMessage(e);
    }
    catch (...)
    {
        return QStringLiteral("Unknown exception");
    }
}

// A refresh forced while the server was processing makes it due at once when the worker lets it go.
void TakeRefreshAgain(TServerInfo& info)
{
    // Callers set the regular due time first and call this afterwards, so that a pending request
    // overrides it. The flag is cleared, so one request leads to one extra refresh.
    if (!info.RefreshAgain)
        return;
    info.RefreshAgain = false;
    info.NextScheduledUpdate = 0;
}
} // namespace WTSUpdateScheduler

using namespace WTSUpdateScheduler;

// ---------------------------------------------------------------------------------------------------------------------
// Records

void TServerInfo::Initialize(const QString& serverName, uint32_t baseInterval)
{
    *this = TServerInfo();
    ServerName = serverName;
    CurrentInterval = baseInterval;
    // A new source per entry: a refresh that began for an earlier entry of the same name holds
    // another token and cannot change this one.
    ServerToken = std::make_shared<TCancellationTokenSource>();
}

TUpdateTokens TUpdateTokens::Create(const std::shared_ptr<ICancellationToken>& scheduler,
                                    const std::shared_ptr<ICancellationToken>& server)
{
    return TUpdateTokens{TokenOrNone(scheduler), TokenOrNone(server)};
}

// Either token is enough: the scheduler's covers a stop of the monitoring, the server's covers
// removal or abandonment of that one server.
bool TUpdateTokens::IsCancelled() const
{
    return (Scheduler && Scheduler->IsCancelled()) || (Server && Server->IsCancelled());
}

// Files a server under its current due time. The old filing goes first, so a key is filed at most
// once. A server being processed is filed nowhere, which keeps a second worker from selecting it.
void TDueQueue::Place(const TServerInfo& info)
{
    Remove(info.ServerName);
    if (info.IsProcessing)
        return;
    const uint64_t at = info.NextScheduledUpdate;
    if (at == DueNow)
        FDue.insert(info.ServerName);
    else
        FWaiting.emplace(at, info.ServerName);
    // Remembers the time the key was filed under, since NextScheduledUpdate may change before the
    // key is removed again.
    FFiled.insert(info.ServerName, at);
}

void TDueQueue::Remove(const QString& key)
{
    // The search uses the filed time, not the entry's present one: FWaiting is ordered by time and
    // name, and a pair with a newer time would not be found.
    const auto filed = FFiled.constFind(key);
    if (filed == FFiled.constEnd())
        return;
    if (filed.value() == DueNow)
        FDue.erase(key);
    else
        FWaiting.erase({filed.value(), key});
    FFiled.erase(filed);
}

void TDueQueue::Clear()
{
    FDue.clear();
    FWaiting.clear();
    FFiled.clear();
}

// Moves the servers whose time has come from the waiting set to the due set. FWaiting is sorted by
// time, so the loop ends at the first later one: with times 100, 200 and 300 and now at 200, the
// first two move.
void TDueQueue::Promote(uint64_t now)
{
    while (!FWaiting.empty() && FWaiting.begin()->first <= now)
    {
        auto node = FWaiting.extract(FWaiting.begin());
        // Has to come before the insert below, which moves the name out of the node.
        FFiled[node.value().second] = DueNow;
        FDue.insert(std::move(node.value().second));
    }
}

// Takes turns by name, so that a server that is due again quickly cannot starve the others. With
// a, c and d due, the one after c is d, and after d it starts over at a. An empty result means
// that nothing is due.
QString TDueQueue::NextDue(const QString& last) const
{
    if (FDue.empty())
        return QString();
    const auto after = FDue.upper_bound(last);
    return after != FDue.end() ? *after : *FDue.begin();
}

// The signal has to be the one that the thread sleeps on, or Cancel would go unnoticed until the
// thread wakes for another reason.
TThreadStop::TThreadStop(std::shared_ptr<TClockSignal> wake)
    : FSource(std::make_shared<TCancellationTokenSource>()), FWake(std::move(wake))
{
}

std::shared_ptr<ICancellationToken> TThreadStop::Token() const
{
    return FSource->GetToken();
}

void TThreadStop::Cancel()
{
    // Cancelled before the wake-up, so that the woken thread already sees it when it checks its
    // token. All sleepers are woken because the signal may be shared, and those not meant go back
    // to waiting.
    FSource->Cancel();
    if (FWake)
        FWake->WakeAll();
}

// ---------------------------------------------------------------------------------------------------------------------
// Threads

// A thread of the scheduler. It holds a scheduler reference while it runs and lets it go at its end, so
// the scheduler may be freed on this thread; its very last act is to tell its group that it has ended.
class TWTSUpdateScheduler::TSchedulerThread
{
public:
    TSchedulerThread(std::shared_ptr<TWTSUpdateScheduler> scheduler, std::shared_ptr<IThreadStop> stop)
        : FScheduler(std::move(scheduler)), FGroup(FScheduler->FThreadGroup), FStop(std::move(stop)),
          FId(NextThreadId.fetch_add(1))
    {
    }
    virtual ~TSchedulerThread() = default;

    uint32_t Id() const { return FId; }

    // Owns the thread object from start to end. The order of the clean-up matters: the thread is
    // unregistered while the scheduler is still held, and the group is told last, because it
    // outlives the scheduler.
    static void Run(std::unique_ptr<TSchedulerThread> thread)
    {
        try
        {
            thread->Execute();
        }
        catch (...)
        {
            // Execute logs its own failures; nothing may escape a thread.
        }
        // Moved to a local so that deleting the thread object does not drop the scheduler; the
        // reference goes in a separate step below.
        std::shared_ptr<TWTSUpdateScheduler> scheduler = std::move(thread->FScheduler);
        const std::shared_ptr<TSchedulerThreadGroup> group = thread->FGroup;
        scheduler->UnregisterThread(thread->FStop);
        thread.reset();
        scheduler.reset(); // may run the scheduler's destructor here
        group->ThreadEnded();
        // Letting the group go may free it here as well: it then lets this thread go.
    }

protected:
    virtual void Execute() = 0;

    // Declared before FGroup, because the constructor reads the group through this member after
    // the parameter has been moved from.
    std::shared_ptr<TWTSUpdateScheduler> FScheduler;
    std::shared_ptr<TSchedulerThreadGroup> FGroup;
    // Also serves as the thread's identity when it is unregistered.
    std::shared_ptr<IThreadStop> FStop;
    uint32_t FId;
};

// Loops over selecting a server, refreshing it and, when nothing is due, sleeping. Among the idle
// workers one at most sleeps with a deadline; the others sleep until they are notified, so a due
// time does not wake the whole pool.
class TWTSUpdateScheduler::TWorkerThread : public TSchedulerThread
{
public:
    TWorkerThread(std::shared_ptr<TWTSUpdateScheduler> scheduler, std::shared_ptr<IThreadStop> stop,
                  std::shared_ptr<ICancellationToken> schedulerToken)
        : TSchedulerThread(std::move(scheduler), std::move(stop)), FSchedulerToken(std::move(schedulerToken))
    {
    }

protected:
    void Execute() override
    {
        LogInfo(WorkerCategory, Tr("Worker thread started. ID: %d"), {FId});
        const std::shared_ptr<ICancellationToken> stopToken = FStop->Token();
        const auto stopped = [&stopToken] { return stopToken->IsCancelled(); };
        TWTSUpdateScheduler& scheduler = *FScheduler;
        // Mirrors FTimerHeld for this worker. SelectNextServer sets and clears both under the
        // lock.
        bool holdsTimer = false; // this worker waits for the earliest due time for all idle ones
        try
        {
            while (!stopToken->IsCancelled())
            {
                TSelection selection = scheduler.SelectNextServer(&holdsTimer);
                if (!selection.Found)
                {
                    // Read the generation before looking again: whatever frees or adds work after this
                    // point changes it, and the wait below returns at once.
                    const uint64_t seen = scheduler.FWorkAvailable->Generation();
                    // The second look closes the gap between the first one and the reading of the
                    // generation: work added in that gap is found here, and work added later ends
                    // the wait.
                    selection = scheduler.SelectNextServer(&holdsTimer);
                    if (!selection.Found)
                    {
                        // Without the timer, or with nothing waiting, there is no deadline.
                        // Otherwise it is the selection's own time plus the wait, so time spent
                        // since then does not delay the wake-up.
                        const uint64_t deadline = !holdsTimer || selection.WaitMs == UINT32_MAX
                                                      ? NoClockDeadline
                                                      : selection.Now + selection.WaitMs;
                        scheduler.FWorkAvailable->WaitForChange(seen, stopped, deadline);
                        continue;
                    }
                }
                // Done before the refresh, which may take long. With three servers due, the first
                // worker wakes a second, and that one a third, instead of all being woken at once.
                if (selection.WakeAnother)
                    scheduler.FWorkAvailable->NotifyOne();
                // The worker's own stop token is not among these, so a worker dropped when the
                // pool shrinks still completes the refresh it is in.
                scheduler.RunServerRefresh(selection, TUpdateTokens::Create(FSchedulerToken, selection.ServerToken));
            }
        }
        catch (...)
        {
            LogError(WorkerCategory, Tr("Worker thread exception. ID: %d. %s"), {FId, CurrentExceptionText()});
        }
        // Runs after an exception too, so that the timer and any unhandled notification pass to
        // another worker.
        scheduler.WorkerLeaving(holdsTimer);
        LogInfo(WorkerCategory, Tr("Worker thread stopped. ID: %d"), {FId});
    }

private:
    std::shared_ptr<ICancellationToken> FSchedulerToken;
};

// Looks for overlong refreshes at each pass and adjusts the pool when the resize interval has gone
// by. It sleeps on its own signal between passes.
class TWTSUpdateScheduler::TCoordinatorThread : public TSchedulerThread
{
public:
    TCoordinatorThread(std::shared_ptr<TWTSUpdateScheduler> scheduler, std::shared_ptr<IThreadStop> stop,
                       std::shared_ptr<TClockSignal> signal)
        : TSchedulerThread(std::move(scheduler), std::move(stop)), FSignal(std::move(signal))
    {
    }

protected:
    void Execute() override
    {
        LogInfo(CoordinatorCategory, Tr("Coordinator started. Interval: %d ms"), {CoordinatorInterval});
        const std::shared_ptr<ICancellationToken> stopToken = FStop->Token();
        TWTSUpdateScheduler& scheduler = *FScheduler;
        // As if the last resize were 20 s ago, so that the first pass resizes.
        int64_t lastResize = int64_t(TickCount()) - 2 * ResizeInterval;
        try
        {
            while (!stopToken->IsCancelled())
            {
                scheduler.CheckOperationTimeouts();
                const int64_t now = int64_t(TickCount());
                if (now - lastResize >= ResizeInterval)
                {
                    scheduler.ResizeWorkerPool();
                    lastResize = now;
                }
                // Counted from the end of the work, so a slow pass pushes the next one back rather
                // than making passes follow each other without a pause.
                const uint64_t deadline = TickCount() + CoordinatorInterval;
                // Counted after the checks and before the sleep, so a higher number means that a
                // whole pass has been carried out.
                scheduler.FCoordinatorPasses.fetch_add(1);
                FSignal->WaitUntil([&stopToken] { return stopToken->IsCancelled(); }, deadline);
            }
        }
        catch (...)
        {
            LogError(CoordinatorCategory, Tr("Coordinator exception. %s"), {CurrentExceptionText()});
        }
        LogInfo(CoordinatorCategory, Tr("Coordinator stopped"));
    }

private:
    std::shared_ptr<TClockSignal> FSignal; // its own, so that work notifications do not wake it
};

// ---------------------------------------------------------------------------------------------------------------------
// Life cycle

std::shared_ptr<TWTSUpdateScheduler> TWTSUpdateScheduler::Create(uint32_t maxWorkerCount, int32_t updateInterval,
                                                                 TCollectorFactory collectorFactory)
{
    // The object has to be owned by a shared_ptr, because AddWorker and StartCoordinator call
    // shared_from_this to give each thread its reference.
    return std::shared_ptr<TWTSUpdateScheduler>(
        new TWTSUpdateScheduler(maxWorkerCount, updateInterval, std::move(collectorFactory)));
}

TWTSUpdateScheduler::TWTSUpdateScheduler(uint32_t maxWorkerCount, int32_t updateInterval,
                                         TCollectorFactory collectorFactory)
    : FUpdateInterval(updateInterval), FMaxWorkers(maxWorkerCount), FWorkAvailable(TClockSignal::Create()),
      FCollectorFactory(std::move(collectorFactory)), FThreadGroup(std::make_shared<TSchedulerThreadGroup>())
{
    LogInfo(Category, Tr("Scheduler initializing. Workers: %d, Interval: %d ms"), {maxWorkerCount, updateInterval});
}

// A running thread holds a reference, so the destructor does not run while one is working. Owners
// who want the threads to end must therefore call StopMonitoring; dropping their reference does
// not stop them.
TWTSUpdateScheduler::~TWTSUpdateScheduler()
{
    LogInfo(Category, Tr("Scheduler destroying"));
    StopMonitoring();
    FShutdownTokenSource.reset();
    LogInfo(Category, Tr("Scheduler destroyed"));
}

void TWTSUpdateScheduler::LeaveDataAtExit()
{
    // Held once more until the process ends: the entries keep theirs, and the last release is the process's.
    std::lock_guard guard(FServersLock);
    for (const auto& [key, info] : FServers)
    {
        if (info.DataUpdate)
            KeepUntilProcessEnd(info.DataUpdate);
        if (info.LastSnapshot)
            KeepUntilProcessEnd(info.LastSnapshot);
    }
}

// Makes the servers and the shutdown source ready before the first thread exists, since the
// workers take their token from that source when they are created. Does nothing if monitoring is
// already active.
void TWTSUpdateScheduler::StartMonitoring()
{
    if (IsActive())
        return;
    LogInfo(Category, Tr("Starting monitoring"));
    {
        std::lock_guard guard(FServersLock);
        // A cancelled source stays cancelled, so each start needs a new one. Workers left from an
        // earlier start keep the old token and cannot join in again.
        FShutdownTokenSource = std::make_shared<TCancellationTokenSource>();
        FIsActive.store(1);
        for (auto& [key, info] : FServers)
        {
            // StopMonitoring cancelled the tokens. With the new one the server can be refreshed
            // again, and a late outcome from before the stop no longer matches.
            if (info.ServerToken->IsCancelled())
                info.ServerToken = std::make_shared<TCancellationTokenSource>();
            // A refresh cancelled by the stop can return from FinishServerUpdate without freeing
            // its slot; without this the server would stay out of the queue.
            info.IsProcessing = false;
            Refile(info);
        }
        FTimerHeld = false; // the workers of an earlier start are gone or going
    }
    // Taken before FThreadsLock here. StopMonitoring emptied FWorkers, so the full number is added
    // rather than a difference.
    const uint32_t count = GetDesiredWorkerCount();
    {
        std::lock_guard guard(FThreadsLock);
        LogInfo(Category, Tr("Creating worker threads: %d"), {count});
        for (uint32_t i = 0; i < count; ++i)
            AddWorker();
        if (!FCoordinator)
            StartCoordinator();
    }
    LogInfo(Category, Tr("Monitoring started"));
}

// Only signals the threads and does not wait for them: they end when their current call returns.
// RunningThreadCount still counts them until then.
void TWTSUpdateScheduler::StopMonitoring()
{
    if (!IsActive())
        return;
    LogInfo(Category, Tr("Stopping monitoring"));
    std::shared_ptr<ICancellationTokenSource> shutdown;
    {
        std::lock_guard guard(FServersLock);
        // Copied under the lock and cancelled outside it, so that whatever reacts to the cancel
        // does not run with the servers locked.
        shutdown = FShutdownTokenSource;
    }
    if (shutdown)
        shutdown->Cancel();
    // Set before FThreadsLock is taken below. A resize that checks this flag under that lock
    // either sees the stop or has added its workers in time for them to be cancelled here.
    FIsActive.store(0);
    {
        std::lock_guard guard(FServersLock);
        for (auto& [key, info] : FServers)
        {
            info.ServerToken->Cancel();
            // The token only makes the outcome void; cancelling the collector is what asks the
            // running read itself to end early.
            if (info.IsProcessing && info.DataUpdate)
                info.DataUpdate->Cancel();
        }
    }
    {
        std::lock_guard guard(FThreadsLock);
        if (FCoordinator)
        {
            LogDebug(Category, QStringLiteral("Signaling coordinator shutdown"));
            FCoordinator->Cancel();
            FCoordinator.reset();
        }
        LogInfo(Category, Tr("Signaling shutdown to workers: %d"), {int32_t(FWorkers.size())});
        for (const auto& worker : FWorkers)
            worker->Cancel();
        // The threads may still be running, but they no longer count as pool members, so a new
        // start begins from zero.
        FWorkers.clear();
    }
    LogInfo(Category, Tr("Monitoring stopped"));
}

// ---------------------------------------------------------------------------------------------------------------------
// Servers

QString TWTSUpdateScheduler::ServerKey(const QString& serverName)
{
    // Makes names that differ only in ASCII case or outer blanks share one entry: " SRV01 " and
    // "srv01" both become "srv01".
    return LowerAscii(serverName.trimmed());
}

// Both callers hold FServersLock, so a factory passed to Create runs under that lock and should
// return quickly.
std::shared_ptr<IWTSDataUpdate> TWTSUpdateScheduler::NewCollector(const QString& key) const
{
    if (FCollectorFactory)
        return FCollectorFactory(key);
    return std::make_shared<TWTSDataUpdate>(key);
}

// Adds a server and starts the monitoring if it is not active yet. A server that is already
// monitored keeps its entry, schedule and counters. A name of blanks only is ignored.
void TWTSUpdateScheduler::AddToMonitoring(const QString& serverName)
{
    const QString key = ServerKey(serverName);
    if (key.isEmpty())
        return;
    {
        std::lock_guard guard(FServersLock);
        if (FServers.find(key) == FServers.end())
        {
            const int32_t interval = UpdateInterval();
            TServerInfo info;
            // A negative interval is taken as 0, since the conversion to unsigned would turn it
            // into a very long one.
            info.Initialize(key, uint32_t(std::max(interval, 0)));
            info.DataUpdate = NewCollector(key);
            // Filing before the entry is in the map is possible because the queue keeps the name
            // and time, not a reference. Both steps happen under one lock, so no worker sees a
            // filed key without its entry.
            Refile(info);
            FServers.emplace(key, std::move(info));
            LogInfo(Category, Tr("Server added to monitoring: %s. Interval: %d ms"), {key, interval});
        }
    }
    if (IsActive())
        ResizeWorkerPool();
    else
        StartMonitoring();
    // Done even if the server was already there: a worker that finds nothing due goes back to
    // sleep.
    Wake(TWake::One);
}

// Takes the entry out at once, even during a refresh. The worker holds its own reference to the
// collector and drops its outcome on account of the cancelled token.
void TWTSUpdateScheduler::RemoveFromMonitoring(const QString& serverName)
{
    const QString key = ServerKey(serverName);
    if (key.isEmpty())
        return;
    std::shared_ptr<IWTSDataUpdate> removed; // freed outside the lock: freeing disconnects
    bool found = false;
    {
        std::lock_guard guard(FServersLock);
        const auto it = FServers.find(key);
        if (it != FServers.end())
        {
            found = true;
            TServerInfo& info = it->second;
            info.ServerToken->Cancel();
            if (info.IsProcessing)
            {
                LogInfo(Category, Tr("Server update canceled: %s"), {key});
                if (info.DataUpdate)
                    info.DataUpdate->Cancel();
            }
            removed = std::move(info.DataUpdate);
            // Goes together with the erase below, so that each filed key keeps having an entry.
            FDueQueue.Remove(key);
            FServers.erase(it);
        }
    }
    // Removing the last server brings the pool down to no workers but does not stop the
    // monitoring; the coordinator keeps running.
    if (found)
        ResizeWorkerPool();
    else
        LogWarning(Category, Tr("Server not found in monitoring: %s"), {key});
}

void TWTSUpdateScheduler::Clear()
{
    LogInfo(Category, Tr("Clearing all servers"));
    // Comes first, so that running refreshes are cancelled through their entries before those
    // entries disappear.
    StopMonitoring();
    std::map<QString, TServerInfo> removed; // freed outside the lock
    {
        std::lock_guard guard(FServersLock);
        removed.swap(FServers);
        FDueQueue.Clear();
        // The next round of selection then starts at the first name.
        FLastSelectedServer.clear();
    }
}

// Makes a server due at once. While the monitoring is stopped, the request stays in the entry and
// takes effect at the next start.
void TWTSUpdateScheduler::ForceUpdate(const QString& serverName)
{
    const QString key = ServerKey(serverName);
    if (key.isEmpty())
        return;
    {
        std::lock_guard guard(FServersLock);
        const auto it = FServers.find(key);
        if (it == FServers.end())
            LogWarning(Category, Tr("Server not found for force update: %s"), {key});
        else if (it->second.IsProcessing)
        {
            // What the running refresh reads may predate the request: read the server again after it.
            it->second.RefreshAgain = true;
            LogDebug(Category, QStringLiteral("Server already processing: %s"), {key});
        }
        else
        {
            // Filing again right away is what moves the server; changing the time alone would
            // leave it at its old place in the queue.
            it->second.NextScheduledUpdate = 0;
            Refile(it->second);
            LogInfo(Category, Tr("Force update scheduled: %s"), {key});
        }
    }
    Wake(TWake::One);
}

void TWTSUpdateScheduler::ForceUpdateAll()
{
    // Counts only the servers made due here. Those being processed ask for their repeat themselves
    // when their slot is freed, so they need no wake-up.
    int32_t count = 0;
    {
        std::lock_guard guard(FServersLock);
        for (auto& [key, info] : FServers)
            if (info.IsProcessing)
                info.RefreshAgain = true; // as in ForceUpdate
            else
            {
                info.NextScheduledUpdate = 0;
                Refile(info);
                ++count;
            }
    }
    if (count > 0)
    {
        LogInfo(Category, Tr("Force update scheduled for all servers: %d"), {count});
        // One worker: each one that finds a server wakes the next while servers are left.
        Wake(TWake::One);
    }
}

// Applies from the next probe on. A timeout or port outside the valid range is stored as it is and
// replaced by its default when CheckServerReachable reads it.
void TWTSUpdateScheduler::SetCheckOptions(TCheckStateType checkState, int32_t checkTimeout, int32_t checkTCPPort)
{
    FCheckState.store(int32_t(checkState));
    FCheckTimeout.store(checkTimeout);
    FCheckTCPPort.store(checkTCPPort);
}

TServerReportEvent TWTSUpdateScheduler::OnReport() const
{
    // The handler is returned as a copy, so Report can call it without holding the lock and the
    // handler may itself call the scheduler.
    std::lock_guard guard(FServersLock);
    return FOnReport;
}

void TWTSUpdateScheduler::SetOnReport(TServerReportEvent handler)
{
    std::lock_guard guard(FServersLock);
    FOnReport = std::move(handler);
}

std::optional<TServerInfo> TWTSUpdateScheduler::ServerInfo(const QString& serverName) const
{
    std::lock_guard guard(FServersLock);
    const auto it = FServers.find(ServerKey(serverName));
    if (it == FServers.end())
        return std::nullopt;
    // A copy made under the lock: later changes to the entry's counters and times do not show in
    // it.
    return it->second;
}

std::shared_ptr<ICancellationToken> TWTSUpdateScheduler::ShutdownToken() const
{
    std::lock_guard guard(FServersLock);
    // Before the first start there is no source, and callers then get the none token.
    return FShutdownTokenSource ? FShutdownTokenSource->GetToken() : NoneCancellationToken();
}

int32_t TWTSUpdateScheduler::WorkerCount() const
{
    std::lock_guard guard(FThreadsLock);
    // Counts the workers that have not been told to stop. Cancelled ones still finishing a refresh
    // are left out here but are part of RunningThreadCount, as is the coordinator.
    return int32_t(FWorkers.size());
}

int32_t TWTSUpdateScheduler::RunningThreadCount() const
{
    return FThreadGroup->Running();
}

// ---------------------------------------------------------------------------------------------------------------------
// Selection and outcome of a refresh

TWTSUpdateScheduler::TSelection TWTSUpdateScheduler::SelectNextServer(bool* holdsTimer)
{
    TSelection selection;
    std::lock_guard guard(FServersLock);
    // A worker that looks for work is no longer asleep, so it gives the timer back first. It may
    // take the timer again below if it finds nothing due.
    const bool gaveTimerBack = holdsTimer && *holdsTimer;
    if (gaveTimerBack)
    {
        FTimerHeld = false;
        *holdsTimer = false;
    }
    // Nothing is found while stopped, and the worker then sleeps until its stop token is
    // cancelled.
    if (!IsActive())
        return selection;
    const uint64_t now = TickCount();
    selection.Now = now;
    FDueQueue.Promote(now);
    const QString key = FDueQueue.NextDue(FLastSelectedServer);
    if (key.isEmpty())
    {
        const uint64_t earliest = FDueQueue.Earliest();
        if (earliest != UINT64_MAX)
        {
            // After Promote the earliest time lies after now, so the difference cannot wrap
            // around. The cap keeps a very long wait apart from UINT32_MAX, which the worker reads
            // as no deadline.
            selection.WaitMs = uint32_t(std::min<uint64_t>(earliest - now, 0xFFFFFFFEu));
            if (holdsTimer && !FTimerHeld)
            {
                FTimerHeld = true;
                // Lets WakeNeeded tell whether a server filed later is due before the holder would
                // wake.
                FTimerDeadline = earliest;
                *holdsTimer = true;
            }
        }
        return selection;
    }
    const auto it = FServers.find(key);
    if (it == FServers.end())
    {
        // Not reached: every filed key has its entry. Dropped, so a stale key cannot stall selection.
        FDueQueue.Remove(key);
        return selection;
    }
    TServerInfo& chosen = it->second;
    chosen.IsProcessing = true;
    // CheckOperationTimeouts measures the age of the refresh from here, so the time of the probe
    // counts as well.
    chosen.ProcessingStartTime = now;
    // With IsProcessing set, filing takes the server out of the queue until its slot is freed.
    Refile(chosen);
    selection.Found = true;
    selection.Key = chosen.ServerName;
    // The worker's own reference keeps the collector alive if the server is removed or abandoned
    // meanwhile.
    selection.DataUpdate = chosen.DataUpdate;
    // Later steps compare this token with the entry's current one to find out whether the slot is
    // still theirs.
    selection.ServerToken = chosen.ServerToken->GetToken();
    selection.WaitMs = 0;
    FLastSelectedServer = chosen.ServerName;
    // Another server is due, or an idle worker has to take the timer: the one this worker gave back,
    // or the one that a worker woken to take it over found no longer free (it took a due server).
    selection.WakeAnother = FDueQueue.HasDue() || (!FTimerHeld && !FDueQueue.Empty());
    return selection;
}

// A worker may have taken a notification and then stopped without acting on it, or it may have
// held the timer. Checking the queue once more passes either on, so that no due server is left
// without a waker.
void TWTSUpdateScheduler::WorkerLeaving(bool holdsTimer)
{
    TWake wake = TWake::None;
    {
        std::lock_guard guard(FServersLock);
        if (holdsTimer)
            FTimerHeld = false;
        wake = WakeNeeded(TickCount());
    }
    Wake(wake);
}

// Decides who has to be woken after the queue changed; the caller holds FServersLock. If the
// holder sleeps until 5000, a server filed for 3000 wakes all workers and one filed for 8000 wakes
// none.
TWTSUpdateScheduler::TWake TWTSUpdateScheduler::WakeNeeded(uint64_t now) const
{
    if (FDueQueue.HasDueAt(now))
        return TWake::One;
    const uint64_t earliest = FDueQueue.Earliest();
    if (earliest == UINT64_MAX)
        return TWake::None;
    if (!FTimerHeld)
        return TWake::One; // an idle worker takes the timer
    // The holder sleeps past the new earliest due time. It cannot be woken alone: all are.
    return earliest < FTimerDeadline ? TWake::All : TWake::None;
}

// Called after FServersLock has been released, so that a woken worker does not run straight into
// the lock.
void TWTSUpdateScheduler::Wake(TWake wake)
{
    if (wake == TWake::One)
        FWorkAvailable->NotifyOne();
    else if (wake == TWake::All)
        FWorkAvailable->Notify();
}

// Carries out one refresh: probe, read, report. Its exits have to free the slot unless the entry
// is gone or no longer matches the token, because a slot that stays taken keeps the server out of
// the queue until the coordinator abandons it.
void TWTSUpdateScheduler::RunServerRefresh(const TSelection& selection, const TUpdateTokens& tokens)
{
    const QString& key = selection.Key;
    const std::shared_ptr<ICancellationToken>& serverToken = selection.ServerToken;
    // Cancelled between selection and here. The slot is freed with the due time unchanged, as no
    // attempt was made.
    if (tokens.IsCancelled())
    {
        ReleaseServerSlot(key, serverToken, false);
        return;
    }
    LogDebug(Category, QStringLiteral("Processing server: %s"), {key});
    const std::shared_ptr<IWTSDataUpdate>& collector = selection.DataUpdate;
    if (!collector)
    {
        LogError(Category, Tr("No data source is set up for server %s"), {key});
        ReleaseServerSlot(key, serverToken, false);
        return;
    }
    {
        std::lock_guard guard(FServersLock);
        // Removed meanwhile: there is no slot left to free.
        if (FServers.find(key) == FServers.end())
            return;
    }

    bool isReachable = true;
    uint32_t reason = 0;
    bool probed = false;
    // Runs without a lock, as it may block for the full timeout and once more for the name lookup.
    const bool probeOk = CheckServerReachable(key, reason, probed);
    if (UpdateReachability(key, serverToken, probeOk, isReachable))
        NotifyReachabilityChanged(key, isReachable, tokens, reason);
    if (tokens.IsCancelled())
    {
        // Removed, stopped or abandoned while probing: a refresh now would not count. The collector
        // forgets a cancel that came before its refresh, so it has to be caught here.
        ReleaseServerSlot(key, serverToken, false);
        return;
    }
    // After a single failed probe isReachable is still true and the read is tried anyway. Only a
    // server held to be unreachable skips it and counts as a failure.
    if (!isReachable)
    {
        FinishServerUpdate(key, false, tokens);
        return;
    }

    const uint64_t started = TickCount();
    const TRetrieveStatus status = collector->RetrieveData();
    LogDebug(Category, QStringLiteral("RetrieveData for %s: status=%d, elapsed=%d ms"),
             {key, int32_t(status), int64_t(TickCount() - started)});
    // The read may have been cut short by a cancel, so its status means nothing then.
    if (tokens.IsCancelled())
    {
        ReleaseServerSlot(key, serverToken, false);
        return;
    }
    switch (status)
    {
    case TRetrieveStatus::rsSkipped:
        // Neither a success nor an error: the counters stay as they are and the server is due
        // again after one interval.
        ReleaseServerSlot(key, serverToken, true);
        break;
    case TRetrieveStatus::rsAllFailed:
    {
        // A probe that failed once does not yet count as unreachable, but it says more about a server that
        // was just shut down than the refused connection that follows.
        // A host that answered its probe but whose service does not answer refuses the connection.
        QList<TCollectFailure> failures = collector->GetWTSServerData().Failures;
        // The extra failure is put first, ahead of those the collector reported. If both the probe
        // and the service answered, the list stays as it is.
        if (!probeOk)
            failures.prepend(TCollectFailure{TCollectGroup::cgConnection, reason, false});
        else if (probed && !failures.isEmpty() && failures.first().Code == platform::RPC_S_SERVER_UNAVAILABLE)
            failures.prepend(TCollectFailure{TCollectGroup::cgConnection, platform::ERROR_CONNECTION_REFUSED, false});
        NotifyUpdateFailed(key, failures, tokens);
        FinishServerUpdate(key, false, tokens);
        break;
    }
    default:
        // The data proves that the server is there, so a probe that failed once just before this
        // read no longer counts towards the two that make it unreachable.
        if (UpdateReachability(key, serverToken, true, isReachable))
            NotifyReachabilityChanged(key, true, tokens);
        // The due time is set before the hand-off can release the slot; in the other order a
        // worker could take the server again at its old due time before it was moved on.
        FinishServerUpdate(key, true, tokens);
        HandOffSnapshot(key, collector, status, tokens);
        break;
    }
}

// Returns true without a probe if checks are off, the key is empty or the computer is the local
// one. The probed flag tells such an assumed result from a real answer.
bool TWTSUpdateScheduler::CheckServerReachable(const QString& key, uint32_t& reason, bool& probed)
{
    reason = 0;
    probed = false;
    const auto kind = TCheckStateType(FCheckState.load());
    if (kind == TCheckStateType::cstNone || key.isEmpty() || IsLocalComputer(key))
        return true;
    int32_t timeout = FCheckTimeout.load();
    if (timeout <= 0)
        timeout = DefaultCheckTimeout;
    bool reachable = true;
    probed = true;
    switch (kind)
    {
    case TCheckStateType::cstPing:
        reachable = PingComputer(key, timeout);
        break;
    case TCheckStateType::cstTCPConnect:
    {
        int32_t port = FCheckTCPPort.load();
        if (port <= 0 || port > 65535)
            port = DefaultCheckTCPPort;
        reachable = ProbeTCPPort(key, uint16_t(port), timeout);
        break;
    }
    default:
        probed = false;
        return true;
    }
    if (!reachable)
    {
        LogDebug(Category, QStringLiteral("Server not reachable: %s (check: %s, timeout: %d ms)"),
                 {key, CheckStateTypeName(kind), timeout});
        // A name nobody knows needs a different remedy from a host that is off or out of reach.
        const bool resolves = IsValidIPv4(key) || !ResolveHostToIPv4WithTimeout(key, timeout).isEmpty();
        reason = resolves ? platform::ERROR_HOST_UNREACHABLE : platform::WSAHOST_NOT_FOUND;
    }
    return reachable;
}

// It takes two failed probes in a row to become unreachable, but one success to return. From
// reachable: the first failure gives count 1 and no change, the second gives 2 and a change, a
// third changes nothing, and a success sets 0 and changes back.
bool TWTSUpdateScheduler::UpdateReachability(const QString& key, const std::shared_ptr<ICancellationToken>& serverToken,
                                             bool probeOk, bool& isReachable)
{
    // The answer if the entry is gone or belongs to another token; otherwise the entry's own state
    // replaces it below.
    isReachable = probeOk;
    std::lock_guard guard(FServersLock);
    const auto it = FServers.find(key);
    if (it == FServers.end() || it->second.ServerToken->GetToken() != serverToken)
        return false;
    TServerInfo& info = it->second;
    bool changed = false;
    if (probeOk)
    {
        info.ConsecutiveReachabilityFailures = 0;
        if (!info.IsReachable)
        {
            info.IsReachable = true;
            changed = true;
        }
    }
    else
    {
        // Two is all the test below needs, so the counter stops there and cannot overflow during a
        // long outage.
        if (info.ConsecutiveReachabilityFailures < 2)
            ++info.ConsecutiveReachabilityFailures;
        if (info.IsReachable && info.ConsecutiveReachabilityFailures > 1)
        {
            info.IsReachable = false;
            changed = true;
        }
    }
    isReachable = info.IsReachable;
    return changed;
}

// Books the outcome of a refresh and sets the next due time. After a failure it frees the slot;
// after a success the slot stays taken until HandOffSnapshot has delivered the data.
void TWTSUpdateScheduler::FinishServerUpdate(const QString& key, bool success, const TUpdateTokens& tokens)
{
    if (tokens.IsCancelled())
        return;
    TWake wake = TWake::None;
    {
        std::lock_guard guard(FServersLock);
        const auto it = FServers.find(key);
        if (it == FServers.end() || it->second.ServerToken->GetToken() != tokens.Server)
            return;
        TServerInfo& info = it->second;
        const uint64_t now = TickCount();
        if (!success)
            info.IsProcessing = false;
        info.LastUpdateTime = Now();
        ++info.UpdateCount;
        if (success)
        {
            const uint32_t old = info.CurrentInterval;
            // Takes over a changed update interval and ends any back-off in one step.
            info.CurrentInterval = uint32_t(std::max(UpdateInterval(), 0));
            const bool changed = info.CurrentInterval != old;
            if (info.ConsecutiveErrors > 0)
            {
                info.ConsecutiveErrors = 0;
                info.ErrorCount = 0;
                info.TimeoutCount = 0;
                if (changed)
                    LogInfo(Category, Tr("Server connection restored: %s. Interval reset: %d to %d ms"),
                            {key, old, info.CurrentInterval});
            }
            else if (changed)
                LogInfo(Category, Tr("Server interval updated: %s. %d to %d ms"), {key, old, info.CurrentInterval});
            // A fifth of the interval, but at least 1, so that the random number always has a
            // range to come from.
            const uint32_t range = std::max<uint32_t>(info.CurrentInterval / 5, 1);
            const uint64_t jitter = QRandomGenerator::global()->bounded(range);
            // With an interval of 10000 the jitter is 0 to 1999. The second refresh follows within
            // that time and spreads servers that were added together; later ones come after 9000
            // to 10999 ms.
            if (info.UpdateCount <= 1)
                info.NextScheduledUpdate = now + jitter;
            else
                info.NextScheduledUpdate = now + jitter + uint64_t(info.CurrentInterval) * 9 / 10;
        }
        else
        {
            ++info.ErrorCount;
            ++info.ConsecutiveErrors;
            LogWarning(Category,
                       Tr("Server update failed: %s. Consecutive errors: %d, Total errors: %d, Interval: %d ms"),
                       {key, info.ConsecutiveErrors, info.ErrorCount, info.CurrentInterval});
            // The first four failures in a row keep the interval. From the fifth on it doubles
            // each time up to the maximum: 10000, then 20000, then 40000.
            if (info.ConsecutiveErrors >= 5)
            {
                const uint32_t old = info.CurrentInterval;
                // Calculated in 64 bits, so that doubling a large interval cannot wrap around
                // before the limit applies.
                info.CurrentInterval = uint32_t(std::min<uint64_t>(uint64_t(old) * 2, FMaxBackoffInterval));
                if (info.CurrentInterval > old)
                    LogWarning(Category, Tr("Server interval increased: %s. Errors: %d, Interval: %d to %d ms"),
                               {key, info.ConsecutiveErrors, old, info.CurrentInterval});
                else if (info.CurrentInterval == FMaxBackoffInterval)
                    LogWarning(Category, Tr("Server at maximum interval: %s. Errors: %d, Interval: %d ms"),
                               {key, info.ConsecutiveErrors, info.CurrentInterval});
            }
            info.NextScheduledUpdate = now + info.CurrentInterval;
            LogDebug(Category, QStringLiteral("Next server update scheduled: %s in %d ms"),
                     {key, info.CurrentInterval});
            // Comes after the due time is set, so a forced refresh goes ahead of the back-off.
            TakeRefreshAgain(info);
        }
        Refile(info);
        wake = WakeNeeded(now);
    }
    Wake(wake);
}

// Frees the slot without booking a success or a failure. If the token no longer matches, another
// refresh may own the slot, so the entry is left alone.
void TWTSUpdateScheduler::ReleaseServerSlot(const QString& key, const std::shared_ptr<ICancellationToken>& serverToken,
                                            bool reschedule)
{
    TWake wake = TWake::None;
    {
        std::lock_guard guard(FServersLock);
        const uint64_t now = TickCount();
        const auto it = FServers.find(key);
        if (it != FServers.end() && it->second.ServerToken->GetToken() == serverToken)
        {
            it->second.IsProcessing = false;
            // Without this the due time stays: after a hand-off it is the one that
            // FinishServerUpdate has just set.
            if (reschedule)
                it->second.NextScheduledUpdate = now + it->second.CurrentInterval;
            TakeRefreshAgain(it->second);
            Refile(it->second);
        }
        // Checked even if the entry was not touched, so that other due servers are not left
        // waiting.
        wake = WakeNeeded(now);
    }
    Wake(wake);
}

// ---------------------------------------------------------------------------------------------------------------------
// Coordinator and pool

void TWTSUpdateScheduler::CheckOperationTimeouts()
{
    // Holds what is needed to report an abandoned server once the lock has been released.
    struct TAbandoned
    {
        QString Key;
        std::shared_ptr<ICancellationToken> ServerToken;
    };
    std::vector<TAbandoned> abandoned;
    std::vector<std::shared_ptr<IWTSDataUpdate>> oldCollectors;
    std::shared_ptr<ICancellationToken> shutdown;
    bool anyTimedOut = false;
    TWake wake = TWake::None;
    {
        std::lock_guard guard(FServersLock);
        const uint64_t now = TickCount();
        shutdown = FShutdownTokenSource ? FShutdownTokenSource->GetToken() : NoneCancellationToken();
        const int64_t timeout = OperationTimeout();
        for (auto& [key, info] : FServers)
        {
            if (!info.IsProcessing)
                continue;
            const int64_t elapsed = now > info.ProcessingStartTime ? int64_t(now - info.ProcessingStartTime) : 0;
            // There are three stages. With a timeout of 60000 and a grace period of 30000, a
            // refresh of 45000 ms is left alone, one of 70000 is asked to cancel but keeps its
            // slot, and one of 95000 is abandoned.
            if (elapsed <= timeout)
                continue;
            anyTimedOut = true;
            if (info.DataUpdate)
                info.DataUpdate->Cancel();
            // Goes up at each pass that finds the refresh overdue, so one slow refresh can count
            // more than once.
            ++info.TimeoutCount;
            if (elapsed <= timeout + int64_t(FGracePeriod))
            {
                LogWarning(Category, Tr("Server update timeout: %s. Elapsed: %d ms"), {key, elapsed});
                continue;
            }
            // Abandoned: the worker inside the old collector is left to return on its own; its
            // cancelled tokens drop whatever it brings back.
            info.ServerToken->Cancel();
            // The new token cuts the old worker off from the entry, and the new collector below
            // lets another worker start while the old one is still stuck.
            info.ServerToken = std::make_shared<TCancellationTokenSource>();
            oldCollectors.push_back(std::move(info.DataUpdate));
            info.DataUpdate = NewCollector(key);
            info.IsProcessing = false;
            info.RefreshAgain = false; // a server that hangs keeps its back-off
            ++info.ConsecutiveErrors;
            ++info.ErrorCount;
            // A hang backs off harder than an ordinary failure: the interval doubles but goes to
            // at least half the maximum. With a maximum of 300000, 10000 becomes 150000 and 100000
            // becomes 200000.
            info.CurrentInterval = uint32_t(std::min<uint64_t>(
                std::max<uint64_t>(uint64_t(info.CurrentInterval) * 2, FMaxBackoffInterval / 2), FMaxBackoffInterval));
            info.NextScheduledUpdate = now + info.CurrentInterval;
            Refile(info);
            // Carries the new token, because Report drops a report whose token is cancelled, as
            // the old one now is.
            abandoned.push_back({key, info.ServerToken->GetToken()});
            LogError(Category, Tr("Server operation force-released: %s. Elapsed: %d ms. Next retry in %d ms"),
                     {key, elapsed, info.CurrentInterval});
        }
        wake = WakeNeeded(now);
    }
    // Disconnecting may call the platform: not under the lock.
    for (const auto& collector : oldCollectors)
        if (collector)
            collector->Disconnect();
    oldCollectors.clear();
    // Sent without the lock, since the handler runs inside this call.
    for (const TAbandoned& entry : abandoned)
        NotifyUpdateFailed(entry.Key, {TimeoutFailure()}, TUpdateTokens::Create(shutdown, entry.ServerToken));
    if (anyTimedOut)
        Wake(wake);
}

uint32_t TWTSUpdateScheduler::GetDesiredWorkerCount() const
{
    uint32_t count = 0;
    {
        std::lock_guard guard(FServersLock);
        count = uint32_t(FServers.size());
    }
    // One worker per server up to five, then half as many, but not fewer than five: 3 servers give
    // 3, 8 give 5 and 20 give 10, all limited by FMaxWorkers.
    const uint32_t desired = count <= 5 ? count : std::max<uint32_t>(count / 2, 5);
    return std::min(desired, FMaxWorkers);
}

// Called from the coordinator as well as from the methods that add and remove servers. The second
// check of IsActive, under the lock, keeps a concurrent stop from being followed by new workers.
void TWTSUpdateScheduler::ResizeWorkerPool()
{
    if (!IsActive())
        return;
    std::lock_guard guard(FThreadsLock);
    if (!IsActive())
        return;
    // Counted under the threads lock: a count taken before it could be overtaken by a resize of the
    // main thread, and the coordinator would then cut the pool back to an old size.
    const uint32_t desired = GetDesiredWorkerCount();
    // Joining under FThreadsLock cannot deadlock: a thread is marked as ended only after
    // UnregisterThread, the last place where it needs this lock.
    FThreadGroup->JoinEnded();
    const uint32_t current = uint32_t(FWorkers.size());
    if (desired > current)
    {
        for (uint32_t i = current; i < desired; ++i)
            AddWorker();
        LogInfo(Category, Tr("Thread pool increased to %d"), {desired});
    }
    else if (desired < current)
    {
        ShrinkWorkerPool(desired);
        LogInfo(Category, Tr("Thread pool decreased to %d"), {desired});
    }
}

// Takes workers from the end of the list. An idle one ends as soon as it is woken, a busy one
// after its current refresh.
void TWTSUpdateScheduler::ShrinkWorkerPool(uint32_t count)
{
    while (FWorkers.size() > count)
    {
        LogDebug(Category, QStringLiteral("Worker shutdown signaled"));
        FWorkers.back()->Cancel();
        FWorkers.pop_back();
    }
}

// The caller holds FThreadsLock, which guards FWorkers. A failed start is logged and not passed
// on, so the pool simply stays smaller.
void TWTSUpdateScheduler::AddWorker()
{
    FThreadGroup->JoinEnded();
    // Uses the signal that the idle workers sleep on, so that Cancel reaches this one.
    auto stop = std::make_shared<TThreadStop>(FWorkAvailable);
    std::shared_ptr<ICancellationToken> schedulerToken;
    {
        std::lock_guard guard(FServersLock);
        schedulerToken = FShutdownTokenSource ? FShutdownTokenSource->GetToken() : NoneCancellationToken();
    }
    auto thread = std::make_unique<TWorkerThread>(shared_from_this(), stop, std::move(schedulerToken));
    // Read now, because the thread object is given away before the start.
    const uint32_t id = thread->Id();
    FWorkers.push_back(stop);
    LogDebug(Category, QStringLiteral("Worker thread created. ID: %d"), {id});
    try
    {
        StartThread(std::move(thread));
    }
    catch (const std::system_error& e)
    {
        // Without this the pool would count a worker that does not exist, and later resizes would
        // not try to replace it.
        std::erase(FWorkers, std::shared_ptr<IThreadStop>(stop));
        LogError(Category, Tr("Couldn't start a worker thread: %s"), {ExceptionMessage(e)});
    }
}

void TWTSUpdateScheduler::StartCoordinator()
{
    FThreadGroup->JoinEnded();
    auto signal = TClockSignal::Create();
    auto stop = std::make_shared<TThreadStop>(signal);
    auto thread = std::make_unique<TCoordinatorThread>(shared_from_this(), stop, signal);
    const uint32_t id = thread->Id();
    FCoordinator = stop;
    LogDebug(Category, QStringLiteral("Coordinator thread created. ID: %d"), {id});
    try
    {
        StartThread(std::move(thread));
    }
    catch (const std::system_error& e)
    {
        // Leaves the place empty, so that a later StartMonitoring tries again.
        FCoordinator.reset();
        LogError(Category, Tr("Couldn't start the coordinator thread: %s"), {ExceptionMessage(e)});
    }
}

void TWTSUpdateScheduler::StartThread(std::unique_ptr<TSchedulerThread> thread)
{
    FThreadGroup->Start(&TSchedulerThread::Run, std::move(thread));
}

// The thread is found by its stop object. After a stop or a shrink that object is already gone and
// nothing happens; after an exception the worker leaves the list here, and the next resize fills
// the gap.
void TWTSUpdateScheduler::UnregisterThread(const std::shared_ptr<IThreadStop>& stop)
{
    std::lock_guard guard(FThreadsLock);
    if (FCoordinator == stop)
        FCoordinator.reset();
    else
        std::erase(FWorkers, stop);
}

TSchedulerThreadGroup::~TSchedulerThreadGroup()
{
    // Every thread has ended or is ending: each held the group until its last act.
    const std::thread::id self = std::this_thread::get_id();
    for (TEntry& entry : FThreads)
    {
        if (!entry.Thread.joinable())
            continue;
        // A thread cannot join itself, which happens when the last reference to the group is
        // dropped by one of its own threads.
        if (entry.Thread.get_id() == self)
            entry.Thread.detach();
        else
            entry.Thread.join();
    }
}

int32_t TSchedulerThreadGroup::Running() const
{
    std::lock_guard guard(FLock);
    return FRunning;
}

// Returns false if threads are still running after the timeout, and then joins none. A thread of
// the group must not wait here: it counts as running itself, so the wait could only time out.
bool TSchedulerThreadGroup::WaitUntilEnded(std::chrono::milliseconds timeout)
{
    {
        std::unique_lock lock(FLock);
        if (!FEnded.wait_for(lock, timeout, [this] { return FRunning == 0; }))
            return false;
    }
    for (std::thread& thread : TakeEnded(true))
        thread.join();
    return true;
}

// Called by a thread about itself as its last act. The mark lets JoinEnded collect it, and the
// count lets WaitUntilEnded go on.
void TSchedulerThreadGroup::ThreadEnded()
{
    {
        std::lock_guard guard(FLock);
        const std::thread::id self = std::this_thread::get_id();
        for (TEntry& entry : FThreads)
            if (entry.Thread.get_id() == self)
                entry.Ended = true;
        --FRunning;
    }
    FEnded.notify_all();
}

void TSchedulerThreadGroup::JoinEnded()
{
    // An ended thread only has to return: joining it is quick.
    for (std::thread& thread : TakeEnded(false))
        thread.join();
}

// Moves the threads out under the lock and leaves the joining to the caller without it, because a
// thread still in ThreadEnded needs the same lock to finish.
std::vector<std::thread> TSchedulerThreadGroup::TakeEnded(bool all)
{
    std::vector<std::thread> taken;
    std::lock_guard guard(FLock);
    const std::thread::id self = std::this_thread::get_id();
    std::erase_if(FThreads,
                  [&](TEntry& entry)
                  {
                      // The calling thread is passed over, as the coordinator gets here itself
                      // when it resizes the pool.
                      if (!(entry.Ended || all) || entry.Thread.get_id() == self)
                          return false;
                      taken.push_back(std::move(entry.Thread));
                      return true;
                  });
    return taken;
}

// ---------------------------------------------------------------------------------------------------------------------
// Reports

void TWTSUpdateScheduler::Report(TServerReport report)
{
    // The last check before delivery: a report on a server that was removed, abandoned or stopped
    // does not reach the handler.
    if (report.Tokens.IsCancelled())
        return;
    const TServerReportEvent receiver = OnReport();
    if (!receiver)
        return;
    // Kept aside because the report is moved into the handler, while the error messages below
    // still need both values.
    const TServerReport::TKind kind = report.Kind;
    const QString key = report.ServerKey;
    try
    {
        // Runs on the calling scheduler thread. An exception from the handler is logged and goes
        // no further, so the caller can still free the slot.
        receiver(std::move(report));
    }
    catch (...)
    {
        switch (kind)
        {
        case TServerReport::TKind::rkSnapshot:
            LogError(Category, Tr("Error in server updated handler: %s. %s"), {key, CurrentExceptionText()});
            break;
        case TServerReport::TKind::rkFailed:
            LogError(Category, Tr("Error in update failed handler: %s. %s"), {key, CurrentExceptionText()});
            break;
        case TServerReport::TKind::rkReachability:
            LogError(Category, Tr("Error in reachability handler: %s. %s"), {key, CurrentExceptionText()});
            break;
        }
    }
}

void TWTSUpdateScheduler::HandOffSnapshot(const QString& key, const std::shared_ptr<IWTSDataUpdate>& data,
                                          TRetrieveStatus status, const TUpdateTokens& tokens)
{
    if (!OnReport())
    {
        // Nobody takes the data: nothing to build, and the next receiver starts from a whole snapshot.
        ReleaseServerSlot(key, tokens.Server, false);
        return;
    }
    std::shared_ptr<const TWTSServerSnapshot> previous;
    {
        std::lock_guard guard(FServersLock);
        const auto it = FServers.find(key);
        // The slot no longer belongs to this refresh, so there is nothing to free.
        if (it == FServers.end() || it->second.ServerToken->GetToken() != tokens.Server)
            return;
        previous = it->second.LastSnapshot;
    }
    // Built without the lock, so other workers can go on selecting. The slot is still taken, which
    // keeps a second refresh of this server from changing the collector's data meanwhile.
    const std::shared_ptr<const TWTSServerSnapshot> snapshot = TWTSServerSnapshot::Build(key, *data, status, previous);
    {
        std::lock_guard guard(FServersLock);
        const auto it = FServers.find(key);
        // Checked again, since the server may have been removed or abandoned during the build.
        if (it != FServers.end() && it->second.ServerToken->GetToken() == tokens.Server)
            it->second.LastSnapshot = snapshot;
    }
    // The refresh is over for the scheduler once the receiver has taken the snapshot, whatever the main thread
    // is doing.
    TServerReport report;
    report.Kind = TServerReport::TKind::rkSnapshot;
    report.ServerKey = key;
    report.Snapshot = snapshot;
    report.Tokens = tokens;
    Report(std::move(report));
    // Only now can the server be selected again, so its snapshots reach the receiver one after
    // another. The due time from FinishServerUpdate is kept.
    ReleaseServerSlot(key, tokens.Server, false);
}

void TWTSUpdateScheduler::NotifyUpdateFailed(const QString& key, const QList<TCollectFailure>& failures,
                                             const TUpdateTokens& tokens)
{
    TServerReport report;
    report.Kind = TServerReport::TKind::rkFailed;
    report.ServerKey = key;
    report.Failures = failures;
    report.Tokens = tokens;
    Report(std::move(report));
}

void TWTSUpdateScheduler::NotifyReachabilityChanged(const QString& key, bool isReachable, const TUpdateTokens& tokens,
                                                    uint32_t reason)
{
    TServerReport report;
    report.Kind = TServerReport::TKind::rkReachability;
    report.ServerKey = key;
    report.IsReachable = isReachable;
    // Only a lost server carries a cause; for one that came back the failure list stays empty and
    // the reason is ignored.
    if (!isReachable)
        report.Failures = {TCollectFailure{TCollectGroup::cgConnection, reason, false}};
    report.Tokens = tokens;
    Report(std::move(report));
}
