// The hand-off of the scheduler's reports from its threads to the main thread, over a main-thread
// mailbox: every report that arrived until the mailbox's call runs is handled in that one call, so a
// busy event loop applies many servers in one transaction per list instead of one queued call per
// server. Snapshots, failures and reachability changes share one stream: the main thread sees them in
// the order they were handed off, so an older result never overwrites a newer one.
//
// A pass of the event loop applies snapshots for about DispatchSliceMs at most, in batches sized by what the
// last batch cost (a pass's first batch too): the rest waits for the next pass, so that the window answers in
// between. The first refresh of a large farm makes every row at once and took seconds in one pass. Reports that
// arrive while the next pass is queued wait for it: a delivery's pass and the queued pass ran back to back before
// the window painted, and with 100 ms passes a 500-server start kept the window waiting 0.2-0.35 s.
//
// With a gather time (SetGatherMs), snapshots that arrive within it of the last pass wait for the rest of it: a large
// farm's refreshes come one by one, nearly every turn of the event loop (a thousand servers every ten seconds), and
// applied as they came, each server cost its own transaction of every list and its own round of what the window
// does with fresh data. A failure or a reachability change is handled at once, with what waited before it.
//
// A pass stops before its next batch once a quit signal has come (QuitRequested): the signal is read by the event
// loop, after the pass, and the close leaves what still waits.
#pragma once

#include "Common.MainMailbox.h"
#include "WTS.Server.UpdateScheduler.h"
#include "WTS.Snapshot.h"

#include <QElapsedTimer>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

using TSnapshotBatch = std::vector<std::shared_ptr<const TWTSServerSnapshot>>;
using TWTSFeedMailbox = TMainMailbox<TServerReport>;

class TWTSLiveFeed : public QObject
{
    Q_OBJECT

public:
    TWTSLiveFeed();
    ~TWTSLiveFeed() override;

    // Any thread.
    void Post(TServerReport report);
    void Post(std::shared_ptr<const TWTSServerSnapshot> snapshot);
    void PostFailure(const QString& serverKey, const QList<TCollectFailure>& failures);
    // The scheduler's receiver (IUpdateScheduler::SetOnReport): it holds the mailbox, not the feed, so it
    // outlives the feed, and its posts after Close are dropped.
    TServerReportEvent Receiver() const;
    // Main thread: the snapshots in the order they were posted; the snapshots posted between two other
    // reports arrive in one batch, the report after them. A reachability change whose refresh no longer
    // counts (its server removed or the scheduler stopped since) is dropped; snapshots and failures are
    // not, since the next snapshot's differences build on the one before.
    std::function<void(const TSnapshotBatch& batch)> OnSnapshots;
    std::function<void(const QString& serverKey, const QList<TCollectFailure>& failures)> OnFailure;
    // reasons: for a server no longer reachable, why (TServerReport::Failures).
    std::function<void(const QString& serverKey, bool isReachable, const QList<TCollectFailure>& reasons)>
        OnReachability;
    // Main thread: handles everything that waits now (tests, shutdown).
    void Drain();
    // Main thread, at the owner's teardown: nothing waiting or posted later is handled. At the program's end what
    // waits is left to the process's end instead of freed.
    void Close(bool leaveAtExit = false);
    // Reports received and not yet handled (a pass ran out of time).
    size_t Pending() const { return FPending.size(); }

    static constexpr int DispatchSliceMs = 50;
    // The least time from the end of a pass to the pass of snapshots delivered after it; 0 (at first): none.
    void SetGatherMs(int milliseconds) { FGatherMs = milliseconds; }
    // Snapshots in a pass's first batch before any batch was timed, and at most.
    static constexpr size_t FirstBatch = 16;
    // Batches handled so far.
    uint64_t WakeUps() const { return FMailbox->Deliveries(); }

private:
    void Dispatch(std::vector<TServerReport>& reports);
    void DispatchPending(bool whole);

    std::shared_ptr<TWTSFeedMailbox> FMailbox;
    std::deque<TServerReport> FPending;
    bool FResumeQueued = false;
    QTimer* FGather = nullptr;    // the pass of what arrived since the last one, the gather time after it
    QElapsedTimer FSinceLastPass; // invalid before the first pass
    int FGatherMs = 0;
    double FMsPerSnapshot = 0; // of the last batch; 0 before the first
    bool FDispatching = false;
};
