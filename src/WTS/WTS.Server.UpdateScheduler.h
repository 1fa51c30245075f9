// The background refresh of the monitored servers: one schedule entry per server, a pool of worker
// threads that take due servers round robin, probe them and run their collectors, and a coordinator
// thread that cancels and abandons refreshes that take too long and keeps the pool at its size.
// What the threads find (fresh data as a snapshot, a refresh that produced no data, a change of a server's
// reachability) goes to one receiver as one stream of reports, on the thread that found it and in the order
// found; the receiver (TWTSLiveFeed) takes the stream to the main thread.
//
// Threads and locks:
// - The scheduler is held by std::shared_ptr; each of its threads holds a reference, so the last one
//   to finish may free it, on any thread. The threads belong to a TSchedulerThreadGroup, which
//   outlives the scheduler and joins them.
// - FServersLock guards the entries, the handlers and the shutdown token; FThreadsLock guards the
//   thread lists. The only nesting is FThreadsLock, then FServersLock (a new worker reads the
//   shutdown token). No lock is held while a probe or a collector runs or a report is handed off.
// - "Work may be available" is a generation count of a TClockSignal: a worker reads the count
//   before its second look for a due server and waits for it to change, so no wake-up is lost.
//   Every wait ends at a tick count of the injectable clock, so tests step time.
// - The idle entries are kept in a TDueQueue, so a selection costs log n, not a walk over all
//   servers. Idle workers wait without a time limit except one, the timer holder, which waits for
//   the earliest due time; a change wakes one worker when a server is due, and every worker only
//   when the earliest due time moved before the holder's deadline.
#pragma once

#include "Common.CancellationToken.h"
#include "Common.ClockWait.h"
#include "Common.DateTime.h"
#include "Common.Defaults.h"
#include "WTS.Server.DataUpdate.h"
#include "WTS.Snapshot.h"

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

// The schedule entry of one server: a value, read and written back under FServersLock.
struct TServerInfo
{
    QString ServerName;               // the key
    TDateTime LastUpdateTime = 0;     // end of the latest finished refresh (local)
    uint64_t NextScheduledUpdate = 0; // tick count at which the server is due; 0: due now
    int32_t UpdateCount = 0;          // finished refreshes, successful or failed
    int32_t ErrorCount = 0;           // failed refreshes since the last recovery
    int32_t TimeoutCount = 0;         // time-outs since the last recovery
    bool IsProcessing = false;        // a worker holds the server
    bool RefreshAgain = false;        // forced while processing: due again as soon as the worker lets it go
    uint64_t ProcessingStartTime = 0; // tick count at which the server was selected
    std::shared_ptr<IWTSDataUpdate> DataUpdate;
    std::shared_ptr<ICancellationTokenSource> ServerToken; // cancelled on removal, stop or abandonment
    int32_t ConsecutiveErrors = 0;
    uint32_t CurrentInterval = 0; // ms until the next due time
    bool IsReachable = true;
    int32_t ConsecutiveReachabilityFailures = 0;            // counted up to 2
    std::shared_ptr<const TWTSServerSnapshot> LastSnapshot; // the last one handed off: the next diff's base

    void Initialize(const QString& serverName, uint32_t baseInterval);
};

// The idle schedule entries by due time: those due now by key (the round-robin order), the others
// by due time. An entry that is processing is filed nowhere. Under FServersLock.
class TDueQueue
{
public:
    // Files the entry as its state says (its processing flag and due time), or takes it out.
    void Place(const TServerInfo& info);
    void Remove(const QString& key);
    void Clear();
    // Moves the entries whose due time `now` has reached to the due ones.
    void Promote(uint64_t now);
    // The smallest due key after `last`, else the smallest due key; empty when none is due.
    QString NextDue(const QString& last) const;
    bool HasDue() const { return !FDue.empty(); }
    // True when an entry is due at `now`, promoted or not.
    bool HasDueAt(uint64_t now) const { return HasDue() || Earliest() <= now; }
    // The earliest due time of the entries not yet due; UINT64_MAX when none waits.
    uint64_t Earliest() const { return FWaiting.empty() ? UINT64_MAX : FWaiting.begin()->first; }
    bool Empty() const { return FDue.empty() && FWaiting.empty(); }
    size_t Size() const { return FFiled.size(); }

private:
    static constexpr uint64_t DueNow = 0; // the filed time of a due entry
    std::set<QString> FDue;
    std::set<std::pair<uint64_t, QString>> FWaiting;
    QHash<QString, uint64_t> FFiled; // where each filed key is: DueNow or its waiting time
};

// The cancellation tokens of one refresh: the scheduler's shutdown token the worker was created
// with, and the server's token at selection. A cancelled pair means the refresh no longer counts.
struct TUpdateTokens
{
    std::shared_ptr<ICancellationToken> Scheduler;
    std::shared_ptr<ICancellationToken> Server;

    static TUpdateTokens Create(const std::shared_ptr<ICancellationToken>& scheduler,
                                const std::shared_ptr<ICancellationToken>& server);
    bool IsCancelled() const;
};

// The stop signal of one scheduler thread.
class IThreadStop
{
public:
    virtual ~IThreadStop() = default;
    virtual std::shared_ptr<ICancellationToken> Token() const = 0;
    // Cancels the token, then wakes the thread's wait.
    virtual void Cancel() = 0;
};

class TThreadStop : public IThreadStop
{
public:
    // wake: the signal the thread waits on.
    explicit TThreadStop(std::shared_ptr<TClockSignal> wake);
    std::shared_ptr<ICancellationToken> Token() const override;
    void Cancel() override;

private:
    std::shared_ptr<TCancellationTokenSource> FSource;
    std::shared_ptr<TClockSignal> FWake;
};

// One report of the scheduler about one server, made on the thread that found it (a worker, or the
// coordinator when it gives a refresh up).
struct TServerReport
{
    enum class TKind
    {
        rkSnapshot,    // fresh data (status rsAllSucceeded or rsPartialSuccess) as an immutable snapshot
        rkFailed,      // the refresh produced no data: all groups failed, or it was abandoned
        rkReachability // the probes changed their verdict
    };
    TKind Kind = TKind::rkSnapshot;
    QString ServerKey;
    std::shared_ptr<const TWTSServerSnapshot> Snapshot; // rkSnapshot
    QList<TCollectFailure> Failures;                    // rkFailed
    bool IsReachable = true;                            // rkReachability
    // rkReachability to false: why the probe failed, as one cgConnection failure (a name that does not
    // resolve, or a host that does not answer).
    // The refresh's tokens: cancelled once the server was removed or the scheduler stopped (or the refresh
    // abandoned) after the report was made.
    TUpdateTokens Tokens;
};
// The one receiver of the reports. It is called on the scheduler's threads and hands the report on without
// waiting (a snapshot's server stays busy until it returns).
using TServerReportEvent = std::function<void(TServerReport report)>;
// What the live-view controller passes on to its own listeners once it handled a report.
using TServerReachabilityChangedEvent = std::function<void(const QString& serverName, bool isReachable)>;
// A refresh produced no data: all groups failed, or it was abandoned.
using TServerUpdateFailedEvent = std::function<void(const QString& serverName, const QList<TCollectFailure>& failures)>;

class TSchedulerThreadGroup;

// The scheduler as the live-view controller drives it. Server names are keys after trimming and
// ASCII lower-casing; the events always carry the key.
class IUpdateScheduler
{
public:
    virtual ~IUpdateScheduler() = default;
    virtual void StopMonitoring() = 0;
    virtual void AddToMonitoring(const QString& serverName) = 0;
    virtual void RemoveFromMonitoring(const QString& serverName) = 0;
    virtual void Clear() = 0;
    virtual void ForceUpdate(const QString& serverName) = 0;
    virtual void ForceUpdateAll() = 0;
    // The receiver of every report (none: the reports are dropped).
    virtual TServerReportEvent OnReport() const = 0;
    virtual void SetOnReport(TServerReportEvent handler) = 0;
    virtual int32_t UpdateInterval() const = 0;
    virtual void SetUpdateInterval(int32_t milliseconds) = 0;
    virtual int32_t OperationTimeout() const = 0;
    virtual void SetOperationTimeout(int32_t milliseconds) = 0;
    virtual void SetCheckOptions(TCheckStateType checkState, int32_t checkTimeout, int32_t checkTCPPort) = 0;
    // The owner's shutdown: clear the receiver, StopMonitoring, close the receiver's own end (a report
    // handed to it before may still arrive), let the scheduler go, and at program end wait for its thread group.
    virtual std::shared_ptr<TSchedulerThreadGroup> ThreadGroup() const = 0;
    // At the program's end: what the servers' refreshes hold (their collectors and last snapshots) is left
    // to the process's end, so that the last thread does not spend the exit freeing it.
    virtual void LeaveDataAtExit() {}
};

// The threads of one scheduler. Each thread holds the group to its very end, after it has let the
// scheduler go, so an owner that has freed the scheduler can still wait for all of its threads to have
// ended (before the program's static objects go, say). Whoever frees the group joins the threads,
// except the one it runs on, which is let go as it ends.
class TSchedulerThreadGroup
{
public:
    TSchedulerThreadGroup() = default;
    ~TSchedulerThreadGroup();
    TSchedulerThreadGroup(const TSchedulerThreadGroup&) = delete;
    TSchedulerThreadGroup& operator=(const TSchedulerThreadGroup&) = delete;

    int32_t Running() const;
    // Waits in real time until every thread has ended, then joins them; false on time-out.
    bool WaitUntilEnded(std::chrono::milliseconds timeout);

    // Starts a thread, counted as running until it calls ThreadEnded.
    template <class TFunction, class... TArgs> void Start(TFunction&& function, TArgs&&... args)
    {
        std::lock_guard guard(FLock);
        FThreads.push_back(TEntry{std::thread(std::forward<TFunction>(function), std::forward<TArgs>(args)...), false});
        ++FRunning;
    }
    // The last act of a thread of the group.
    void ThreadEnded();
    // Joins the threads that have ended, except the caller.
    void JoinEnded();

private:
    struct TEntry
    {
        std::thread Thread;
        bool Ended = false;
    };
    std::vector<std::thread> TakeEnded(bool all);

    mutable std::mutex FLock;
    std::condition_variable FEnded;
    std::vector<TEntry> FThreads;
    int32_t FRunning = 0;
};

// Makes the collector of a newly monitored server (and the fresh one of an abandoned refresh).
using TCollectorFactory = std::function<std::shared_ptr<IWTSDataUpdate>(const QString& serverName)>;

class TWTSUpdateScheduler final : public IUpdateScheduler, public std::enable_shared_from_this<TWTSUpdateScheduler>
{
public:
    // No thread starts until the first server is added. Without a factory every server gets a
    // TWTSDataUpdate. Reports go to the receiver on the scheduler's threads.
    static std::shared_ptr<TWTSUpdateScheduler> Create(uint32_t maxWorkerCount, int32_t updateInterval,
                                                       TCollectorFactory collectorFactory = nullptr);
    ~TWTSUpdateScheduler() override;
    TWTSUpdateScheduler(const TWTSUpdateScheduler&) = delete;
    TWTSUpdateScheduler& operator=(const TWTSUpdateScheduler&) = delete;

    void StopMonitoring() override;
    void LeaveDataAtExit() override;
    void AddToMonitoring(const QString& serverName) override;
    void RemoveFromMonitoring(const QString& serverName) override;
    void Clear() override;
    void ForceUpdate(const QString& serverName) override;
    void ForceUpdateAll() override;
    // A good refresh is handed off as a snapshot: the server is released (its time-out clock stops) as soon
    // as the receiver has taken it, since the main thread never reads the collector.
    TServerReportEvent OnReport() const override;
    void SetOnReport(TServerReportEvent handler) override;
    int32_t UpdateInterval() const override { return FUpdateInterval.load(); }
    void SetUpdateInterval(int32_t milliseconds) override { FUpdateInterval.store(milliseconds); }
    int32_t OperationTimeout() const override { return FOperationTimeout.load(); }
    void SetOperationTimeout(int32_t milliseconds) override { FOperationTimeout.store(milliseconds); }
    void SetCheckOptions(TCheckStateType checkState, int32_t checkTimeout, int32_t checkTCPPort) override;

    // --- Steps of the schedule, called by the scheduler's threads; public for tests and diagnostics.
    struct TSelection
    {
        bool Found = false;
        QString Key;
        std::shared_ptr<IWTSDataUpdate> DataUpdate;
        std::shared_ptr<ICancellationToken> ServerToken;
        uint32_t WaitMs = UINT32_MAX; // until the earliest waiting entry is due; UINT32_MAX: none waits
        uint64_t Now = 0;             // tick count of the selection
        bool WakeAnother = false;     // found, and more work is left for an idle worker
    };
    // Marks the due server that follows the last selected one (round robin by key) as processing.
    // A worker passes its timer flag: a holder gives the timer back at the start; a worker that finds
    // nothing becomes the holder when there is none and an entry waits, and then waits until WaitMs.
    TSelection SelectNextServer(bool* holdsTimer = nullptr);
    // A worker ends: gives back the timer it may hold and passes on a wake-up it may have taken.
    void WorkerLeaving(bool holdsTimer);
    void FinishServerUpdate(const QString& key, bool success, const TUpdateTokens& tokens);
    void ReleaseServerSlot(const QString& key, const std::shared_ptr<ICancellationToken>& serverToken, bool reschedule);
    // One pass of the coordinator: cancels refreshes past the operation time-out and abandons those
    // past the grace period as well.
    void CheckOperationTimeouts();
    void ResizeWorkerPool();
    // 0 for no servers, n up to 5, then max(n div 2, 5); at most the maximum worker count.
    uint32_t GetDesiredWorkerCount() const;

    std::optional<TServerInfo> ServerInfo(const QString& serverName) const; // a copy of the entry
    std::shared_ptr<ICancellationToken> ShutdownToken() const;              // never-cancelled when none
    bool IsActive() const { return FIsActive.load() != 0; }
    int32_t WorkerCount() const;        // stop signals in the pool
    int32_t RunningThreadCount() const; // scheduler threads that have not ended yet
    std::shared_ptr<TSchedulerThreadGroup> ThreadGroup() const override { return FThreadGroup; }
    uint64_t CoordinatorPassCount() const { return FCoordinatorPasses.load(); } // passes done, each then waiting

    static QString ServerKey(const QString& serverName); // trimmed, ASCII lower case

private:
    class TSchedulerThread;
    class TWorkerThread;
    class TCoordinatorThread;

    TWTSUpdateScheduler(uint32_t maxWorkerCount, int32_t updateInterval, TCollectorFactory collectorFactory);

    void StartMonitoring();
    void AddWorker();                                           // under FThreadsLock
    void StartCoordinator();                                    // under FThreadsLock
    void StartThread(std::unique_ptr<TSchedulerThread> thread); // under FThreadsLock
    void ShrinkWorkerPool(uint32_t count);                      // under FThreadsLock
    void UnregisterThread(const std::shared_ptr<IThreadStop>& stop);

    void RunServerRefresh(const TSelection& selection, const TUpdateTokens& tokens);
    // reason: on a failed probe, ERROR_HOST_UNREACHABLE, or WSAHOST_NOT_FOUND when the name does not resolve.
    // probed: a probe was sent (none is without a check, or for the local computer).
    bool CheckServerReachable(const QString& key, uint32_t& reason, bool& probed);
    bool UpdateReachability(const QString& key, const std::shared_ptr<ICancellationToken>& serverToken, bool probeOk,
                            bool& isReachable);
    void HandOffSnapshot(const QString& key, const std::shared_ptr<IWTSDataUpdate>& data, TRetrieveStatus status,
                         const TUpdateTokens& tokens);
    void NotifyUpdateFailed(const QString& key, const QList<TCollectFailure>& failures, const TUpdateTokens& tokens);
    void NotifyReachabilityChanged(const QString& key, bool isReachable, const TUpdateTokens& tokens,
                                   uint32_t reason = 0);
    // Hands the report to the receiver unless its tokens were cancelled; what the receiver throws is logged.
    void Report(TServerReport report);
    // The wake-up that the entries' state now asks for (under FServersLock), and giving it.
    enum class TWake
    {
        None,
        One,
        All
    };
    TWake WakeNeeded(uint64_t now) const;
    void Wake(TWake wake);
    // Files the entry anew after a change of its processing flag or due time (under FServersLock).
    void Refile(const TServerInfo& info) { FDueQueue.Place(info); }
    std::shared_ptr<IWTSDataUpdate> NewCollector(const QString& key) const;

    std::map<QString, TServerInfo> FServers; // ordered by UTF-16 code units: the round-robin order
    TDueQueue FDueQueue;                     // the idle entries of FServers by due time
    bool FTimerHeld = false;                 // an idle worker waits for the earliest due time
    uint64_t FTimerDeadline = 0;             // the tick count that worker waits for
    mutable std::mutex FServersLock;
    std::vector<std::shared_ptr<IThreadStop>> FWorkers;
    mutable std::mutex FThreadsLock;
    std::shared_ptr<IThreadStop> FCoordinator;
    TServerReportEvent FOnReport;
    std::atomic<int32_t> FUpdateInterval;
    uint32_t FMaxWorkers;
    std::atomic<int32_t> FOperationTimeout{30000};
    uint32_t FGracePeriod = 5000;
    std::atomic<int32_t> FIsActive{0};
    std::shared_ptr<TClockSignal> FWorkAvailable;
    uint32_t FMaxBackoffInterval = 300000;
    QString FLastSelectedServer;
    std::shared_ptr<ICancellationTokenSource> FShutdownTokenSource;
    std::atomic<int32_t> FCheckState{int32_t(TCheckStateType::cstPing)};
    std::atomic<int32_t> FCheckTimeout{300};
    std::atomic<int32_t> FCheckTCPPort{139};

    TCollectorFactory FCollectorFactory;
    std::shared_ptr<TSchedulerThreadGroup> FThreadGroup;
    std::atomic<uint64_t> FCoordinatorPasses{0};
};
