#include "WTS.LiveFeed.h"

#include "Common.Services.h"
#include "Common.WorkerPools.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>

TWTSLiveFeed::TWTSLiveFeed()
    : FMailbox(TWTSFeedMailbox::Create(this, [this](std::vector<TServerReport>& reports) { Dispatch(reports); })),
      FGather(new QTimer(this))
{
    FGather->setSingleShot(true);
    connect(FGather, &QTimer::timeout, this, [this] { DispatchPending(false); });
}

TWTSLiveFeed::~TWTSLiveFeed()
{
    Close();
}

void TWTSLiveFeed::Drain()
{
    FGather->stop();
    FMailbox->Deliver();
    DispatchPending(true);
}

void TWTSLiveFeed::Close(bool leaveAtExit)
{
    FGather->stop();
    std::vector<TServerReport> mailed = FMailbox->Close();
    if (!leaveAtExit)
    {
        FPending.clear();
        return;
    }
    // A thousand servers' snapshots (every session and process of each) took a large part of the exit to free.
    struct TLeft
    {
        std::vector<TServerReport> Mailed;
        std::deque<TServerReport> Pending;
    };
    KeepUntilProcessEnd(std::make_shared<const TLeft>(TLeft{std::move(mailed), std::move(FPending)}));
    FPending = {};
}

void TWTSLiveFeed::Post(TServerReport report)
{
    FMailbox->Post(std::move(report));
}

void TWTSLiveFeed::Post(std::shared_ptr<const TWTSServerSnapshot> snapshot)
{
    TServerReport report;
    report.Kind = TServerReport::TKind::rkSnapshot;
    report.ServerKey = snapshot ? snapshot->ServerKey : QString();
    report.Snapshot = std::move(snapshot);
    FMailbox->Post(std::move(report));
}

void TWTSLiveFeed::PostFailure(const QString& serverKey, const QList<TCollectFailure>& failures)
{
    TServerReport report;
    report.Kind = TServerReport::TKind::rkFailed;
    report.ServerKey = serverKey;
    report.Failures = failures;
    FMailbox->Post(std::move(report));
}

TServerReportEvent TWTSLiveFeed::Receiver() const
{
    return [mailbox = FMailbox](TServerReport report) { mailbox->Post(std::move(report)); };
}

void TWTSLiveFeed::Dispatch(std::vector<TServerReport>& reports)
{
    // A failure or a reachability change is not kept waiting, nor what came before it.
    bool urgent = false;
    for (TServerReport& report : reports)
    {
        urgent = urgent || report.Kind != TServerReport::TKind::rkSnapshot;
        FPending.push_back(std::move(report));
    }
    // A pass that ran out of time is queued already: it takes these in their turn. Two passes in one turn of
    // the event loop would keep the window waiting twice the slice.
    if (FResumeQueued || (FGather->isActive() && !urgent))
        return;
    // Soon after a pass, what arrives waits for what follows it.
    if (!urgent && FGatherMs > 0 && FSinceLastPass.isValid() && FSinceLastPass.elapsed() < FGatherMs)
    {
        FGather->start(int(FGatherMs - FSinceLastPass.elapsed()));
        return;
    }
    DispatchPending(false);
}

void TWTSLiveFeed::DispatchPending(bool whole)
{
    // A handler that runs the event loop (a message box) comes back here: the outer pass goes on.
    if (FDispatching)
        return;
    FDispatching = true;
    FGather->stop();
    const auto done = qScopeGuard(
        [this]
        {
            FDispatching = false;
            FSinceLastPass.start();
        });
    QElapsedTimer pass;
    pass.start();
    // The first batch of a pass is sized by what the last batch cost: under load the first rows of a large farm
    // took several times the slice in a first batch of the fixed size.
    size_t chunk = FirstBatch;
    if (FMsPerSnapshot > 0)
        chunk = size_t(std::clamp(DispatchSliceMs / FMsPerSnapshot, 1.0, double(FirstBatch)));
    TSnapshotBatch batch;
    while (!FPending.empty())
    {
        // A quit signal waits behind the pass: what is left stays for the close, which leaves it.
        if (!whole && QuitRequested())
            return;
        if (!whole && pass.elapsed() >= DispatchSliceMs)
        {
            // The rest in a later pass of this thread's event loop, after what waits meanwhile.
            if (!FResumeQueued)
            {
                FResumeQueued = true;
                QTimer::singleShot(0, this,
                                   [this]
                                   {
                                       FResumeQueued = false;
                                       DispatchPending(false);
                                   });
            }
            return;
        }
        TServerReport& front = FPending.front();
        if (front.Kind == TServerReport::TKind::rkFailed)
        {
            const TServerReport failure = std::move(front);
            FPending.pop_front();
            if (OnFailure)
                OnFailure(failure.ServerKey, failure.Failures);
            continue;
        }
        if (front.Kind == TServerReport::TKind::rkReachability)
        {
            const TServerReport change = std::move(front);
            FPending.pop_front();
            if (OnReachability && !change.Tokens.IsCancelled())
                OnReachability(change.ServerKey, change.IsReachable, change.Failures);
            continue;
        }
        while (!FPending.empty() && FPending.front().Kind == TServerReport::TKind::rkSnapshot &&
               (whole || batch.size() < chunk))
        {
            if (FPending.front().Snapshot)
                batch.push_back(std::move(FPending.front().Snapshot));
            FPending.pop_front();
        }
        if (batch.empty())
            continue;
        const qint64 started = pass.elapsed();
        if (OnSnapshots)
            OnSnapshots(batch);
        // The next batch fills what is left of the pass at the cost per snapshot of this one.
        const double each = double(pass.elapsed() - started + 1) / double(batch.size());
        FMsPerSnapshot = each;
        chunk = size_t(std::clamp(double(DispatchSliceMs - pass.elapsed()) / each, 1.0, 4096.0));
        batch.clear();
    }
}

#include "moc_WTS.LiveFeed.cpp"
