#include "WTS.LiveFeed.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QScopeGuard>

#include <algorithm>

TWTSLiveFeed::TWTSLiveFeed()
    : FMailbox(TWTSFeedMailbox::Create(this, [this](std::vector<TWTSFeedItem>& items) { Dispatch(items); }))
{
}

TWTSLiveFeed::~TWTSLiveFeed()
{
    Close();
}

void TWTSLiveFeed::Post(std::shared_ptr<const TWTSServerSnapshot> snapshot)
{
    FMailbox->Post({std::move(snapshot), {}, {}});
}

void TWTSLiveFeed::PostFailure(const QString& serverKey, const QList<TCollectFailure>& failures)
{
    FMailbox->Post({nullptr, serverKey, failures});
}

void TWTSLiveFeed::Drain()
{
    FMailbox->Deliver();
    DispatchPending(true);
}

void TWTSLiveFeed::Close()
{
    FMailbox->Close();
    FPending.clear();
}

void TWTSLiveFeed::Dispatch(std::vector<TWTSFeedItem>& items)
{
    for (TWTSFeedItem& item : items)
        FPending.push_back(std::move(item));
    DispatchPending(false);
}

void TWTSLiveFeed::DispatchPending(bool whole)
{
    // A handler that runs the event loop (a message box) comes back here: the outer pass goes on.
    if (FDispatching)
        return;
    FDispatching = true;
    const auto done = qScopeGuard([this] { FDispatching = false; });
    QElapsedTimer pass;
    pass.start();
    size_t chunk = 16;
    TSnapshotBatch batch;
    while (!FPending.empty())
    {
        if (!whole && pass.elapsed() >= DispatchSliceMs)
        {
            if (!FResumeQueued)
            {
                FResumeQueued = true;
                QMetaObject::invokeMethod(
                    this,
                    [this]
                    {
                        FResumeQueued = false;
                        DispatchPending(false);
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        if (!FPending.front().Snapshot)
        {
            TWTSFeedItem failure = std::move(FPending.front());
            FPending.pop_front();
            if (OnFailure)
                OnFailure(failure.FailedKey, failure.Failures);
            continue;
        }
        while (!FPending.empty() && FPending.front().Snapshot && (whole || batch.size() < chunk))
        {
            batch.push_back(std::move(FPending.front().Snapshot));
            FPending.pop_front();
        }
        const qint64 started = pass.elapsed();
        if (OnSnapshots)
            OnSnapshots(batch);
        // The next batch fills what is left of the pass at the cost per snapshot of this one.
        const double each = double(pass.elapsed() - started + 1) / double(batch.size());
        chunk = size_t(std::clamp(double(DispatchSliceMs - pass.elapsed()) / each, 1.0, 4096.0));
        batch.clear();
    }
}

#include "moc_WTS.LiveFeed.cpp"
