#include "WTS.LiveFeed.h"

#include "Common.RunOnMain.h"

void TWTSLiveFeed::Post(std::shared_ptr<const TWTSServerSnapshot> snapshot)
{
    Enqueue({std::move(snapshot), {}, {}});
}

void TWTSLiveFeed::PostFailure(const QString& serverKey, const QList<TCollectFailure>& failures)
{
    Enqueue({nullptr, serverKey, failures});
}

void TWTSLiveFeed::Enqueue(TItem item)
{
    bool wake = false;
    {
        std::lock_guard guard(FLock);
        FPending.push_back(std::move(item));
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
    std::vector<TItem> items;
    {
        std::lock_guard guard(FLock);
        items.swap(FPending);
        FWakeQueued = false;
    }
    if (items.empty())
        return;
    ++FWakeUps;
    TSnapshotBatch batch;
    const auto flush = [this, &batch]
    {
        if (!batch.empty() && OnSnapshots)
            OnSnapshots(batch);
        batch.clear();
    };
    for (TItem& item : items)
    {
        if (item.Snapshot)
        {
            batch.push_back(std::move(item.Snapshot));
            continue;
        }
        flush();
        if (OnFailure)
            OnFailure(item.FailedKey, item.Failures);
    }
    flush();
}

#include "moc_WTS.LiveFeed.cpp"
