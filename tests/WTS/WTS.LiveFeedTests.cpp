#include <gtest/gtest.h>

#include "Common.Services.h"
#include "WTS.LiveFeed.h"
#include "WTSSchedulerTestSupport.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <chrono>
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

// A failure or a reachability change posted between two snapshots reaches the main thread between them:
// the later snapshot is not applied before the report that came first, nor that report after a newer
// result. A reachability change whose refresh no longer counts is dropped.
TEST(LiveFeed, FailuresAndReachabilityKeepTheirPlaceAmongTheSnapshots)
{
    TWTSLiveFeed feed;
    QStringList seen;
    feed.OnSnapshots = [&](const TSnapshotBatch& batch)
    {
        QStringList keys;
        for (const auto& snapshot : batch)
            keys << snapshot->ServerKey;
        seen << keys.join(u'+');
    };
    feed.OnFailure = [&](const QString& key, const QList<TCollectFailure>& failures)
    { seen << QStringLiteral("failed:%1/%2").arg(key).arg(failures.size()); };
    feed.OnReachability = [&](const QString& key, bool reachable, const QList<TCollectFailure>&)
    { seen << QStringLiteral("%1:%2").arg(QLatin1String(reachable ? "up" : "down"), key); };
    const auto reachability = [](const char* key, bool reachable, bool counts)
    {
        auto server = std::make_shared<TCancellationTokenSource>();
        if (!counts)
            server->Cancel();
        TServerReport report;
        report.Kind = TServerReport::TKind::rkReachability;
        report.ServerKey = QString::fromLatin1(key);
        report.IsReachable = reachable;
        report.Tokens = TUpdateTokens::Create(nullptr, server->GetToken());
        return report;
    };
    const TServerReportEvent receiver = feed.Receiver();
    const auto snapshot = [](const char* key)
    {
        auto made = std::make_shared<TWTSServerSnapshot>();
        made->ServerKey = QString::fromLatin1(key);
        return made;
    };
    std::thread worker(
        [&]
        {
            feed.Post(snapshot("a"));
            feed.Post(snapshot("b"));
            feed.PostFailure(QStringLiteral("a"), {TimeoutFailure()});
            feed.Post(snapshot("a"));
            receiver(reachability("b", false, true));
            feed.Post(snapshot("c"));
            receiver(reachability("c", false, false));
            feed.PostFailure(QStringLiteral("c"), {});
        });
    worker.join();
    QCoreApplication::sendPostedEvents(&feed, QEvent::MetaCall);
    EXPECT_EQ(seen, (QStringList{"a+b", "failed:a/1", "a", "down:b", "c", "failed:c/0"}));
    EXPECT_EQ(feed.WakeUps(), 1u);
}

// The first refresh of a large farm makes every row at once: a pass of the event loop applies what fits its
// slice, the rest follows in later passes in the order posted, and Drain applies everything at once.
TEST(LiveFeed, APassAppliesWhatFitsItsSliceAndTheRestFollowsInOrder)
{
    TWTSLiveFeed feed;
    QStringList applied;
    feed.OnSnapshots = [&](const TSnapshotBatch& batch)
    {
        for (const auto& snapshot : batch)
        {
            applied << snapshot->ServerKey;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    const auto post = [&](int from, int count)
    {
        std::thread worker(
            [&]
            {
                for (int i = from; i < from + count; ++i)
                {
                    auto snapshot = std::make_shared<TWTSServerSnapshot>();
                    snapshot->ServerKey = QString::number(i);
                    feed.Post(snapshot);
                }
            });
        worker.join();
    };
    post(0, 100);
    QCoreApplication::sendPostedEvents(&feed, QEvent::MetaCall);
    EXPECT_GT(applied.size(), 0);
    EXPECT_LT(applied.size(), 100) << "one pass applied everything";
    EXPECT_EQ(feed.Pending(), size_t(100 - applied.size()));
    post(100, 10);
    for (int pass = 0; pass < 200 && applied.size() < 110; ++pass)
        QCoreApplication::sendPostedEvents(&feed, QEvent::MetaCall);
    QStringList expected;
    for (int i = 0; i < 110; ++i)
        expected << QString::number(i);
    EXPECT_EQ(applied, expected);

    applied.clear();
    post(0, 60);
    feed.Drain();
    EXPECT_EQ(applied.size(), 60);
    EXPECT_EQ(feed.Pending(), 0u);
}

// A turn of the event loop runs one pass: reports delivered while a pass is queued wait for it, and the queued
// pass's first batch is sized by what the last batches cost, not by the fixed first batch.
TEST(LiveFeed, ATurnOfTheEventLoopRunsOnePassSizedByTheLastCost)
{
    TWTSLiveFeed feed;
    int applied = 0;
    feed.OnSnapshots = [&](const TSnapshotBatch& batch)
    {
        applied += int(batch.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(5) * batch.size());
    };
    const auto post = [&](int count)
    {
        std::thread worker(
            [&]
            {
                for (int i = 0; i < count; ++i)
                    feed.Post(std::make_shared<TWTSServerSnapshot>());
            });
        worker.join();
    };
    post(100);
    QCoreApplication::sendPostedEvents(&feed, QEvent::MetaCall);
    ASSERT_EQ(applied, int(TWTSLiveFeed::FirstBatch)) << "before any timing, one first batch past the slice";
    post(10); // a delivery behind the queued pass
    applied = 0;
    QCoreApplication::sendPostedEvents(&feed, QEvent::MetaCall);
    const int slice = TWTSLiveFeed::DispatchSliceMs / 5;
    EXPECT_GT(applied, 0);
    EXPECT_LE(applied, slice + 2) << "two passes ran in one turn, or the first batch ignored the last cost";
    EXPECT_EQ(feed.Pending(), size_t(110 - int(TWTSLiveFeed::FirstBatch) - applied));
}

// A quit signal noted while a batch is applied (its handler runs on any thread, before the event loop reads the
// signal) ends the pass before the next batch, and no later pass is queued: the close waits for nothing and
// leaves the rest.
TEST(LiveFeed, AQuitNotedDuringAPassEndsItBeforeTheNextBatch)
{
    const auto forget = qScopeGuard([] { ForgetQuitRequest(); });
    TWTSLiveFeed feed;
    int applied = 0;
    feed.OnSnapshots = [&](const TSnapshotBatch& batch)
    {
        applied += int(batch.size());
        NoteQuitRequested();
    };
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 100; ++i)
                feed.Post(std::make_shared<TWTSServerSnapshot>());
        });
    worker.join();
    QCoreApplication::sendPostedEvents(&feed, QEvent::MetaCall);
    EXPECT_EQ(applied, int(TWTSLiveFeed::FirstBatch));
    QCoreApplication::sendPostedEvents(&feed, QEvent::MetaCall);
    EXPECT_EQ(applied, int(TWTSLiveFeed::FirstBatch)) << "a pass resumed after the quit";
    EXPECT_EQ(feed.Pending(), size_t(100 - TWTSLiveFeed::FirstBatch));
}

// A large farm's refreshes come one by one: with a gather time, the first snapshot after a quiet spell is applied at
// once and those that arrive soon after a pass wait until the gather time after it and go in one batch; a failure
// is handled at once, with what waited before it.
TEST(LiveFeed, SnapshotsSoonAfterAPassWaitAndGoTogether)
{
    TWTSLiveFeed feed;
    feed.SetGatherMs(1000); // far longer than a loaded machine takes between two deliveries here
    QStringList seen;
    feed.OnSnapshots = [&](const TSnapshotBatch& batch)
    {
        QStringList keys;
        for (const auto& snapshot : batch)
            keys << snapshot->ServerKey;
        seen << keys.join(u'+');
    };
    feed.OnFailure = [&](const QString& key, const QList<TCollectFailure>&)
    { seen << QStringLiteral("failed:") + key; };
    const auto deliver = [&](const std::function<void()>& post)
    {
        std::thread worker(post);
        worker.join();
        QCoreApplication::sendPostedEvents(&feed, QEvent::MetaCall);
    };
    const auto snapshot = [](const char* key)
    {
        auto made = std::make_shared<TWTSServerSnapshot>();
        made->ServerKey = QString::fromLatin1(key);
        return made;
    };
    deliver([&] { feed.Post(snapshot("a")); });
    ASSERT_EQ(seen, QStringList{"a"}) << "the first snapshot waits for nothing";
    deliver([&] { feed.Post(snapshot("b")); });
    deliver([&] { feed.Post(snapshot("c")); });
    EXPECT_EQ(seen, QStringList{"a"}) << "what came right after the pass went before the gather time";
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() > 1; }, 10000));
    EXPECT_EQ(seen, (QStringList{"a", "b+c"}));
    deliver([&] { feed.Post(snapshot("d")); });
    deliver([&] { feed.PostFailure(QStringLiteral("d"), {}); });
    EXPECT_EQ(seen, (QStringList{"a", "b+c", "d", "failed:d"}));
    EXPECT_EQ(feed.Pending(), 0u);
}

// At the program's end what waits (gathered, or posted and not yet delivered) is left to the process's end instead of
// freed; otherwise Close frees it. Either way nothing reaches the receiver after Close.
TEST(LiveFeed, CloseFreesWhatWaitsOrLeavesItAtExit)
{
    for (const bool leaveAtExit : {false, true})
    {
        SCOPED_TRACE(leaveAtExit ? "left at exit" : "freed");
        TWTSLiveFeed feed;
        feed.SetGatherMs(60000); // what comes after the first pass waits for the whole test
        int applied = 0;
        feed.OnSnapshots = [&](const TSnapshotBatch& batch) { applied += int(batch.size()); };
        const auto post = [&](const char* key)
        {
            auto made = std::make_shared<TWTSServerSnapshot>();
            made->ServerKey = QString::fromLatin1(key);
            std::weak_ptr<TWTSServerSnapshot> watched = made;
            std::thread worker([&] { feed.Post(std::move(made)); });
            worker.join();
            return watched;
        };
        post("a");
        QCoreApplication::sendPostedEvents(&feed, QEvent::MetaCall);
        ASSERT_EQ(applied, 1);
        const std::weak_ptr<TWTSServerSnapshot> gathered = post("b");
        QCoreApplication::sendPostedEvents(&feed, QEvent::MetaCall);
        const std::weak_ptr<TWTSServerSnapshot> mailed = post("c");
        ASSERT_EQ(feed.Pending(), 1u);
        feed.Close(leaveAtExit);
        EXPECT_EQ(feed.Pending(), 0u);
        EXPECT_EQ(gathered.expired(), !leaveAtExit);
        EXPECT_EQ(mailed.expired(), !leaveAtExit);
        QCoreApplication::sendPostedEvents(&feed, QEvent::MetaCall);
        EXPECT_EQ(applied, 1);
    }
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
    scheduler->SetOnReport(
        [seen](const TServerReport& report)
        {
            if (report.Kind == TServerReport::TKind::rkFailed)
            {
                ++seen->Failures;
                return;
            }
            std::lock_guard guard(seen->Lock);
            if (!seen->First)
                seen->First = report.Snapshot;
            seen->Snapshots.fetch_add(1);
        });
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

// A failed refresh is handed off on the thread that found it, like a snapshot, and nothing of it is
// queued to the main thread on its own.
TEST_F(LiveHandOffTest, FailuresAreHandedOffWhereTheyAreFound)
{
    auto* scheduler = Make(2, 5000);
    Configure = [](TFakeCollector& collector) { collector.Status = int(TRetrieveStatus::rsAllFailed); };
    struct TSeen
    {
        std::atomic<int> HandedOff{0};
        std::atomic<bool> OffMainThread{false};
    };
    const auto seen = std::make_shared<TSeen>();
    QThread* const mainThread = QThread::currentThread();
    scheduler->SetOnReport(
        [seen, mainThread](const TServerReport& report)
        {
            if (report.Kind != TServerReport::TKind::rkFailed)
                return;
            seen->OffMainThread = QThread::currentThread() != mainThread;
            ++seen->HandedOff;
        });
    scheduler->AddToMonitoring(QStringLiteral("srv"));
    ASSERT_TRUE(WaitFor([&] { return seen->HandedOff.load() >= 1; }, false));
    EXPECT_TRUE(seen->OffMainThread.load());
}
