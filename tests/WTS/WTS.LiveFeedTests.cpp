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
    std::atomic<int> snapshots{0};
    std::shared_ptr<const TWTSServerSnapshot> last;
    std::mutex lock;
    scheduler->SetOnServerSnapshot(
        [&](const std::shared_ptr<const TWTSServerSnapshot>& snapshot)
        {
            std::lock_guard guard(lock);
            last = snapshot;
            snapshots.fetch_add(1);
        });
    int failures = 0;
    scheduler->SetOnServerUpdateFailed([&](const QString&, const QList<TCollectFailure>&) { ++failures; });
    scheduler->AddToMonitoring(QStringLiteral("srv"));
    ASSERT_TRUE(WaitFor([&] { return snapshots.load() == 1; }, false));

    // The main thread has applied nothing, yet the server is free and no time-out is counted.
    EXPECT_FALSE(scheduler->ServerInfo(QStringLiteral("srv"))->IsProcessing);
    FClock->Step(10000);
    scheduler->CheckOperationTimeouts();
    Pump();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(scheduler->ServerInfo(QStringLiteral("srv"))->TimeoutCount, 0);
    std::lock_guard guard(lock);
    EXPECT_EQ(last->ServerKey, "srv");
    EXPECT_EQ(last->UsersDiff.BaseSequence, 0u) << "the first snapshot has nothing to diff against";
}
