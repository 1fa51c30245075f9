#include <gtest/gtest.h>

#include "WTS.LiveFeed.h"
#include "WTSSchedulerTestSupport.h"

#include <QCoreApplication>

#include <thread>

using namespace SchedulerTest;

TEST(LiveFeed, SnapshotsOfOneEventLoopTurnAreAppliedTogether)
{
    TWTSLiveFeed feed;
    std::vector<size_t> batches;
    feed.OnSnapshots = [&](const TSnapshotBatch& batch) { batches.push_back(batch.size()); };
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 3; ++i)
            {
                auto snapshot = std::make_shared<TWTSServerSnapshot>();
                snapshot->ServerKey = QStringLiteral("srv%1").arg(i);
                feed.Post(snapshot);
            }
        });
    worker.join();
    EXPECT_TRUE(batches.empty()) << "nothing runs before the main thread's event loop";
    QCoreApplication::sendPostedEvents(&feed, QEvent::MetaCall);
    EXPECT_EQ(batches, (std::vector<size_t>{3}));
    EXPECT_EQ(feed.WakeUps(), 1u);
}

class LiveHandOffTest : public TSchedulerFixture
{
};

TEST_F(LiveHandOffTest, TheTimeOutClockStopsWhenTheSnapshotIsHandedOff)
{
    auto* scheduler = Make(2, 5000);
    scheduler->SetOperationTimeout(1000);
    // Shared with the handlers, which the scheduler's threads may still call after the test body returned.
    struct TSeen
    {
        std::atomic<int> Snapshots{0};
        std::atomic<int> Failures{0};
        std::mutex Lock;
        std::shared_ptr<const TWTSServerSnapshot> First;
    };
    const auto seen = std::make_shared<TSeen>();
    scheduler->SetOnServerSnapshot(
        [seen](const std::shared_ptr<const TWTSServerSnapshot>& snapshot)
        {
            std::lock_guard guard(seen->Lock);
            if (!seen->First)
                seen->First = snapshot;
            seen->Snapshots.fetch_add(1);
        });
    scheduler->SetOnServerUpdateFailed([seen](const QString&, const QList<TCollectFailure>&) { ++seen->Failures; });
    scheduler->AddToMonitoring(QStringLiteral("srv"));
    ASSERT_TRUE(WaitFor([&] { return seen->Snapshots.load() >= 1; }, false));

    // The main thread has applied nothing, yet the server is free and no time-out is counted. (The
    // second refresh follows the first within a random fifth of the interval, which may be no time
    // at all on a clock that stands still, so a second snapshot may come too.)
    EXPECT_TRUE(WaitFor([&] { return !scheduler->ServerInfo(QStringLiteral("srv"))->IsProcessing; }, false));
    FClock->Step(10000);
    scheduler->CheckOperationTimeouts();
    Pump();
    EXPECT_EQ(seen->Failures.load(), 0);
    EXPECT_EQ(scheduler->ServerInfo(QStringLiteral("srv"))->TimeoutCount, 0);
    std::lock_guard guard(seen->Lock);
    EXPECT_EQ(seen->First->ServerKey, "srv");
    EXPECT_EQ(seen->First->UsersDiff.BaseSequence, 0u) << "the first snapshot has nothing to diff against";
}
