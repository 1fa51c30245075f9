#include "WTS.LiveFeed.h"

TWTSLiveFeed::TWTSLiveFeed()
    : FMailbox(TWTSFeedMailbox::Create(this, [this](std::vector<TServerReport>& reports) { Dispatch(reports); }))
{
}

TWTSLiveFeed::~TWTSLiveFeed()
{
    FMailbox->Close();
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
    TSnapshotBatch batch;
    const auto flush = [this, &batch]
    {
        if (!batch.empty() && OnSnapshots)
            OnSnapshots(batch);
        batch.clear();
    };
    for (TServerReport& report : reports)
    {
        switch (report.Kind)
        {
        case TServerReport::TKind::rkSnapshot:
            if (report.Snapshot)
                batch.push_back(std::move(report.Snapshot));
            break;
        case TServerReport::TKind::rkFailed:
            flush();
            if (OnFailure)
                OnFailure(report.ServerKey, report.Failures);
            break;
        case TServerReport::TKind::rkReachability:
            flush();
            if (OnReachability && !report.Tokens.IsCancelled())
                OnReachability(report.ServerKey, report.IsReachable);
            break;
        }
    }
    flush();
}

#include "moc_WTS.LiveFeed.cpp"
