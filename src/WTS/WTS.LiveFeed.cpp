#include "WTS.LiveFeed.h"

#include "Common.RunOnMain.h"

void TWTSLiveFeed::Post(std::shared_ptr<const TWTSServerSnapshot> snapshot)
{
    bool wake = false;
    {
        std::lock_guard guard(FLock);
        FPending.push_back(std::move(snapshot));
        if (!FWakeQueued)
        {
            FWakeQueued = true;
            wake = true;
        }
    }
    if (wake)
        RunOnMain(this, [this] { Drain(); });
}

void TWTSLiveFeed::Drain()
{
    TSnapshotBatch batch;
    {
        std::lock_guard guard(FLock);
        batch.swap(FPending);
        FWakeQueued = false;
    }
    if (batch.empty())
        return;
    ++FWakeUps;
    if (OnSnapshots)
        OnSnapshots(batch);
}

#include "moc_WTS.LiveFeed.cpp"
