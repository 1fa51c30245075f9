// The hand-off of refresh snapshots and failures from the scheduler's workers to the main thread, over a
// main-thread mailbox: every item that arrived until the mailbox's call runs is handled in that one call,
// so a busy event loop applies many servers in one transaction per list instead of one queued call per
// server. Snapshots and failures share one stream: the main thread sees them in the order they were
// posted, so an older result never overwrites a newer one.
//
// A pass of the event loop applies snapshots for about DispatchSliceMs at most (in batches sized by what the
// last one cost): the rest waits for the next pass, so that the window answers in between. The first refresh of
// a large farm makes every row at once and took seconds in one pass.
#pragma once

#include "Common.MainMailbox.h"
#include "WTS.Snapshot.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

using TSnapshotBatch = std::vector<std::shared_ptr<const TWTSServerSnapshot>>;

// A snapshot, or (when Snapshot is null) a refresh that produced no data.
struct TWTSFeedItem
{
    std::shared_ptr<const TWTSServerSnapshot> Snapshot;
    QString FailedKey;
    QList<TCollectFailure> Failures;
};
using TWTSFeedMailbox = TMainMailbox<TWTSFeedItem>;

class TWTSLiveFeed : public QObject
{
    Q_OBJECT

public:
    TWTSLiveFeed();
    ~TWTSLiveFeed() override;

    // Any thread.
    void Post(std::shared_ptr<const TWTSServerSnapshot> snapshot);
    void PostFailure(const QString& serverKey, const QList<TCollectFailure>& failures);
    // What workers hold to post: it outlives the feed, and posts after Close are dropped.
    const std::shared_ptr<TWTSFeedMailbox>& Mailbox() const { return FMailbox; }
    // Main thread: the snapshots in the order they were posted; the snapshots posted between two
    // failures arrive in one batch, the failure after them.
    std::function<void(const TSnapshotBatch& batch)> OnSnapshots;
    std::function<void(const QString& serverKey, const QList<TCollectFailure>& failures)> OnFailure;
    // Main thread: handles everything that waits now (tests, shutdown).
    void Drain();
    // Main thread, at the owner's teardown: nothing waiting or posted later is handled.
    void Close();
    // Items received and not yet handled (a pass ran out of time).
    size_t Pending() const { return FPending.size(); }

    static constexpr int DispatchSliceMs = 100;
    // Batches handled so far.
    uint64_t WakeUps() const { return FMailbox->Deliveries(); }

private:
    void Dispatch(std::vector<TWTSFeedItem>& items);
    void DispatchPending(bool whole);

    std::shared_ptr<TWTSFeedMailbox> FMailbox;
    std::deque<TWTSFeedItem> FPending;
    bool FResumeQueued = false;
    bool FDispatching = false;
};
