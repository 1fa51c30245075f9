#include "WTS.LiveFeed.h"

TWTSLiveFeed::TWTSLiveFeed()
    : FMailbox(TWTSFeedMailbox::Create(this, [this](std::vector<TWTSFeedItem>& items) { Dispatch(items); }))
{
}

TWTSLiveFeed::~TWTSLiveFeed()
{
    FMailbox->Close();
}

void TWTSLiveFeed::Post(std::shared_ptr<const TWTSServerSnapshot> snapshot)
{
    FMailbox->Post({std::move(snapshot), {}, {}});
}

void TWTSLiveFeed::PostFailure(const QString& serverKey, const QList<TCollectFailure>& failures)
{
    FMailbox->Post({nullptr, serverKey, failures});
}

void TWTSLiveFeed::Dispatch(std::vector<TWTSFeedItem>& items)
{
    TSnapshotBatch batch;
    const auto flush = [this, &batch]
    {
        if (!batch.empty() && OnSnapshots)
            OnSnapshots(batch);
        batch.clear();
    };
    for (TWTSFeedItem& item : items)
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
