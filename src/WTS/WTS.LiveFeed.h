// The hand-off of refresh snapshots and failures from the scheduler's workers to the main thread.
// Items posted while no wake-up is pending queue one; every item that arrived until the wake-up runs
// is handled in that one call, so a busy event loop applies many servers in one transaction per list
// instead of one queued call per server. Snapshots and failures share one stream: the main thread sees
// them in the order they were posted, so an older result never overwrites a newer one.
#pragma once

#include "WTS.Snapshot.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using TSnapshotBatch = std::vector<std::shared_ptr<const TWTSServerSnapshot>>;

class TWTSLiveFeed : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Any thread.
    void Post(std::shared_ptr<const TWTSServerSnapshot> snapshot);
    void PostFailure(const QString& serverKey, const QList<TCollectFailure>& failures);
    // Main thread: the snapshots in the order they were posted; the snapshots posted between two
    // failures arrive in one batch, the failure after them.
    std::function<void(const TSnapshotBatch& batch)> OnSnapshots;
    std::function<void(const QString& serverKey, const QList<TCollectFailure>& failures)> OnFailure;
    // Main thread: runs a pending wake-up now (tests, shutdown).
    void Drain();
    // Wake-ups queued so far (each applied one batch).
    uint64_t WakeUps() const { return FWakeUps; }

private:
    // A snapshot, or (when Snapshot is null) a failed refresh.
    struct TItem
    {
        std::shared_ptr<const TWTSServerSnapshot> Snapshot;
        QString FailedKey;
        QList<TCollectFailure> Failures;
    };
    void Enqueue(TItem item);

    std::mutex FLock;
    std::vector<TItem> FPending;
    bool FWakeQueued = false;
    uint64_t FWakeUps = 0;
};
