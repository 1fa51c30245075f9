// The hand-off of refresh snapshots from the scheduler's workers to the main thread. Snapshots
// posted while no wake-up is pending queue one; every snapshot that arrived until the wake-up runs
// is applied in that one call, so a busy event loop applies many servers in one transaction per
// list instead of one queued call per server.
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
    // Main thread: the snapshots in the order they were posted.
    std::function<void(const TSnapshotBatch& batch)> OnSnapshots;
    // Main thread: runs a pending wake-up now (tests, shutdown).
    void Drain();
    // Wake-ups queued so far (each applied one batch).
    uint64_t WakeUps() const { return FWakeUps; }

private:
    std::mutex FLock;
    TSnapshotBatch FPending;
    bool FWakeQueued = false;
    uint64_t FWakeUps = 0;
};
